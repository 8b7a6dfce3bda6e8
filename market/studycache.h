#pragma once

#include "market/candle.h"
#include "market/studies.h"

#include <QList>

#include <initializer_list>

// The lines of the chart's Bollinger Bands, MACD, stochastic and ATR kept between paints, as
// IndicatorCache keeps the averages and the RSI: a live price changes only the forming bar, so
// only the bars from the first changed one on are computed again. The values equal a whole
// computation exactly.
class StudyCache final
{
public:
    // Bars from index on changed (0 after the series was replaced).
    void invalidateFrom(qsizetype index);

    const Studies::Bands &bands(const QList<Candle> &candles, Studies::BandsParams params);
    const Studies::Macd &macd(const QList<Candle> &candles, Studies::MacdParams params);
    const Studies::Stochastic &stochastic(const QList<Candle> &candles,
                                          Studies::StochasticParams params);
    const Studies::Atr &atr(const QList<Candle> &candles, Studies::AtrParams params);

    // The lowest and highest value of some lines over the bars first .. last, for a pane's
    // scale; {0, 0} when none has a value there. Kept for the last range asked of each pane
    // until a bar in it changes, so that panning and ticks outside it cost nothing.
    struct Extent
    {
        double low = 0;
        double high = 0;
        bool operator==(const Extent &) const = default;
    };
    Extent macdExtent(qsizetype first, qsizetype last);
    Extent atrExtent(qsizetype first, qsizetype last);

    static Extent extentOf(std::initializer_list<const QList<double> *> lines, qsizetype first,
                           qsizetype last);

private:
    template <typename Params, typename Lines> struct Entry
    {
        Params params;
        Lines lines;
        qsizetype valid = 0; // bars 0 .. valid - 1 are up to date
        bool made = false;
    };
    struct ExtentMemo
    {
        qsizetype first = -1;
        qsizetype last = -1;
        bool current = false;
        Extent extent;
    };

    template <typename Slot, typename Params, typename Compute>
    static void bringUp(Slot &entry, const QList<Candle> &candles, Params params, Compute compute);

    Entry<Studies::BandsParams, Studies::Bands> m_bands;
    Entry<Studies::MacdParams, Studies::Macd> m_macd;
    Entry<Studies::StochasticParams, Studies::Stochastic> m_stochastic;
    Entry<Studies::AtrParams, Studies::Atr> m_atr;
    ExtentMemo m_macdExtent;
    ExtentMemo m_atrExtent;
};
