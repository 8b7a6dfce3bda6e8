#pragma once

#include "market/appliedprice.h"
#include "market/charttype.h"
#include "market/studies.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A chart's own look and indicators as the saved layout keeps them: the moving averages, the
// RSI pane with its levels, the Bollinger Bands, MACD, stochastic and ATR, chart type, chart
// shift, auto scroll and the seven colour roles. Colours are names ("#rrggbb") here; the chart
// window turns them into colours and back.
//
// Members added after the first version ("price" of an average, "rsiLevels", "bands", "macd",
// "stochastic", "atr") are optional: an object without them reads as before and leaves those
// indicators as they are, and an average on the close is written without "price", as before.
struct ChartSettings
{
    struct Average
    {
        bool exponential = false;
        int period = 20;
        QString color;
        AppliedPrice price = AppliedPrice::Close;

        bool operator==(const Average &) const = default;
    };
    struct Bands
    {
        bool shown = false;
        Studies::BandsParams params;
        QString color = defaultBandsColor();
        bool operator==(const Bands &) const = default;
    };
    template <typename Params> struct Pane
    {
        bool shown = false;
        Params params;
        bool operator==(const Pane &) const = default;
    };
    using Macd = Pane<Studies::MacdParams>;
    using Stochastic = Pane<Studies::StochasticParams>;
    using Atr = Pane<Studies::AtrParams>;
    // The RSI pane's two level lines.
    struct RsiLevels
    {
        double low = 30;
        double high = 70;
        bool operator==(const RsiLevels &) const = default;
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
    // The colour of Bollinger Bands that name none.
    static QString defaultBandsColor();

    QList<Average> averages;
    bool rsi = false;
    int rsiPeriod = 14;
    RsiLevels rsiLevels;
    Bands bands;
    Macd macd;
    Stochastic stochastic;
    Atr atr;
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
    // Each only when the object has the member; "shown" false hides the indicator.
    std::optional<ChartSettings::RsiLevels> rsiLevels;
    std::optional<ChartSettings::Bands> bands;
    std::optional<ChartSettings::Macd> macd;
    std::optional<ChartSettings::Stochastic> stochastic;
    std::optional<ChartSettings::Atr> atr;
    std::optional<ChartType> chartType;
    std::optional<bool> chartShift;
    bool autoScrollOff = false;
    // All seven at once; roles the object leaves out take a new chart's colour.
    std::optional<ChartSettings::ColorNames> colors;

    // Reads a stored object. Members of the wrong type read as their defaults; a period is
    // kept within what the moving-average dialog offers and a chart type outside the three
    // known ones reads as candlesticks; an unknown applied price reads as the close, RSI levels
    // that are not two numbers with 0 < low < high < 100 are ignored, and indicator
    // parameters are brought into the ranges their dialogs offer.
    static ChartSettingsChange fromJson(const QJsonObject &object);
};
