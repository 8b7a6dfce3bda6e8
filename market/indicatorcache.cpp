/*
 * Serves moving average and RSI lines by stepping a saved running state over new bars instead of
 * starting over. ma and rsi find or create the entry for their parameters, and update brings it up
 * to the candles. The entry's state covers the final bars only, so a new price on the last bar
 * costs one step. Changed bars must be reported through invalidateFrom first, because update
 * returns early while the candle count is the same.
 */
#include "market/indicatorcache.h"

void IndicatorCache::invalidateFrom(qsizetype index)
{
    for (Line &entry : m_lines) {
        entry.current = false;
        // The state cannot be stepped backwards, so a change inside the committed bars restarts
        // from bar 0. With 100 candles committed is 99: index 99 keeps the state, index 98 drops
        // it.
        if (index < entry.committed) {
            entry.committed = 0;
            entry.state = {};
        }
    }
}

void IndicatorCache::clear()
{
    m_lines.clear();
}

const QList<double> &IndicatorCache::ma(const QList<Candle> &candles, int type, int period,
                                        AppliedPrice price)
{
    // Non-zero types all give the same exponential line, so they share one entry.
    Line &entry = line(Kind::Ma, type == 0 ? 0 : 1, period, price);
    update(entry, candles);
    return entry.values;
}

const QList<double> &IndicatorCache::rsi(const QList<Candle> &candles, int period)
{
    Line &entry = line(Kind::Rsi, 0, period, AppliedPrice::Close);
    update(entry, candles);
    return entry.values;
}

IndicatorCache::Line &IndicatorCache::line(Kind kind, int type, int period, AppliedPrice price)
{
    for (Line &entry : m_lines) {
        if (entry.kind == kind && entry.type == type && entry.period == period &&
            entry.price == price)
            return entry;
    }
    // Growing the vector can move its entries, so a reference from an earlier call must not be
    // used after this.
    m_lines.push_back(Line{kind, type, period, price, {}, {}, 0, false});
    return m_lines.back();
}

void IndicatorCache::update(Line &entry, const QList<Candle> &candles)
{
    const qsizetype count = candles.size();
    if (entry.current && entry.values.size() == count)
        return;
    if (entry.committed > count) {
        entry.committed = 0;
        entry.state = {};
    }
    entry.values.resize(count);
    const auto step = [&](qsizetype i, Indicators::State &state) {
        return entry.kind == Kind::Ma
                   ? Indicators::stepMa(candles, entry.type, entry.period, i, state, entry.price)
                   : Indicators::stepRsi(candles, entry.period, i, state);
    };
    // Every bar but the newest is final; the newest is computed from a copy of the state so
    // that the next live price can replace it.
    for (qsizetype i = entry.committed; i < count - 1; ++i)
        entry.values[i] = step(i, entry.state);
    entry.committed = std::max<qsizetype>(count - 1, 0);
    if (count > 0) {
        Indicators::State scratch = entry.state;
        entry.values[count - 1] = step(count - 1, scratch);
    }
    entry.current = true;
}
