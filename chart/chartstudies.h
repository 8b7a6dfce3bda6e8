#pragma once

#include "market/studies.h"

#include <QColor>

#include <array>

// The indicators a chart shows beside its moving averages, and the RSI pane's levels: Bollinger
// Bands over the price plot, MACD, stochastic and ATR in panes under it.
struct ChartStudies
{
    // The panes under the plot, top to bottom in this order when shown.
    enum class Pane
    {
        Rsi,
        Macd,
        Stochastic,
        Atr
    };
    static constexpr int maxPanes = 4;
    struct PaneList
    {
        std::array<Pane, maxPanes> panes{};
        int count = 0;
    };

    bool bandsShown = false;
    Studies::BandsParams bands;
    QColor bandsColor;
    bool macdShown = false;
    Studies::MacdParams macd;
    bool stochasticShown = false;
    Studies::StochasticParams stochastic;
    bool atrShown = false;
    Studies::AtrParams atr;
    double rsiLow = 30;
    double rsiHigh = 70;

    PaneList panes(bool rsiShown) const
    {
        PaneList list;
        const std::array<std::pair<bool, Pane>, maxPanes> all{{{rsiShown, Pane::Rsi},
                                                               {macdShown, Pane::Macd},
                                                               {stochasticShown, Pane::Stochastic},
                                                               {atrShown, Pane::Atr}}};
        for (const auto &[shown, pane] : all) {
            if (shown)
                list.panes.at(static_cast<size_t>(list.count++)) = pane;
        }
        return list;
    }
    bool operator==(const ChartStudies &) const = default;
};
