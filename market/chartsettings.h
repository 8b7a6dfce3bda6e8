#pragma once

#include "market/charttype.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A chart's own look and indicators as the saved layout keeps them: the moving averages, the
// RSI pane, chart type, chart shift, auto scroll and the seven colour roles. Colours are names
// ("#rrggbb") here; the chart window turns them into colours and back.
struct ChartSettings
{
    struct Average
    {
        bool exponential = false;
        int period = 20;
        QString color;

        bool operator==(const Average &) const = default;
    };

    // The colour roles, in the order of the properties dialog's rows.
    static constexpr int roleCount = 7;
    using ColorNames = std::array<QString, roleCount>;
    // "bg", "grid", "axis", "up", "down", "line", "vol".
    static QString roleKey(int role);
    // The colours of a new chart (also the properties dialog's first preset).
    static ColorNames defaultColors();
    // The properties dialog's "Black/White" preset.
    static ColorNames blackWhiteColors();
    // The colour of a new moving average when the chart already has `existing` of them.
    static QString paletteColor(qsizetype existing);
    // The default colour of a stored moving average that names none.
    static QString defaultAverageColor();

    QList<Average> averages;
    bool rsi = false;
    int rsiPeriod = 14;
    ChartType chartType;
    bool chartShift = false;
    bool autoScroll = true;
    ColorNames colors = defaultColors();

    // The object stored as a chart entry's "indicators".
    QJsonObject toJson() const;
};

// What applying a stored settings object changes. The moving averages are always replaced;
// every other member changes only when the object says so.
struct ChartSettingsChange
{
    QList<ChartSettings::Average> averages;
    std::optional<int> rsiPeriod; // show the RSI pane with this period
    std::optional<ChartType> chartType;
    std::optional<bool> chartShift;
    bool autoScrollOff = false;
    // All seven at once; roles the object leaves out take a new chart's colour.
    std::optional<ChartSettings::ColorNames> colors;

    // Reads a stored object. Members of the wrong type read as their defaults; a period is
    // kept within what the moving-average dialog offers and a chart type outside the three
    // known ones reads as candlesticks.
    static ChartSettingsChange fromJson(const QJsonObject &object);
};
