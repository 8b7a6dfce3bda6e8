#pragma once

#include "market/candle.h"
#include "market/indicators.h"

#include <QList>

#include <vector>

// Indicator lines of one chart kept between paints. A live price changes only the forming bar,
// so only the values from the first changed bar on are recomputed, continuing the running state
// of the bars before it; the values equal those of computeMa and computeRsi exactly.
class IndicatorCache final
{
public:
    // Bars from index on changed (0 after the series was replaced).
    void invalidateFrom(qsizetype index);
    // Forget every line (for example when the set of lines changes).
    void clear();

    const QList<double> &ma(const QList<Candle> &candles, int type, int period,
                            AppliedPrice price = AppliedPrice::Close);
    const QList<double> &rsi(const QList<Candle> &candles, int period);

private:
    enum class Kind
    {
        Ma,
        Rsi
    };
    struct Line
    {
        Kind kind;
        int type;
        int period;
        AppliedPrice price;
        QList<double> values;
        Indicators::State state; // over bars 0 .. committed-1
        qsizetype committed = 0;
        bool current = false;
    };

    Line &line(Kind kind, int type, int period, AppliedPrice price);
    void update(Line &line, const QList<Candle> &candles);

    std::vector<Line> m_lines;
};
