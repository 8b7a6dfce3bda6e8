/*
 * Keeps one set of lines per study and recomputes only the bars that are no longer valid.
 * invalidateFrom lowers each entry's count of valid bars, and the next request passes through
 * bringUp, which computes from there to the end. The extent functions remember the value range of
 * the last bars asked for. They read the stored lines without updating them, so the order is
 * invalidateFrom, then macd or atr, then the matching extent call.
 */
#include "market/studycache.h"

#include <algorithm>
#include <cmath>

void StudyCache::invalidateFrom(qsizetype index)
{
    index = std::max<qsizetype>(index, 0);
    // Taking the minimum means several reports before the next request add up to the earliest
    // changed bar. Validity can drop to any bar, not just 0, because the lines themselves hold all
    // that later bars need.
    m_bands.valid = std::min(m_bands.valid, index);
    m_macd.valid = std::min(m_macd.valid, index);
    m_stochastic.valid = std::min(m_stochastic.valid, index);
    m_atr.valid = std::min(m_atr.valid, index);
    for (ExtentMemo *memo : {&m_macdExtent, &m_atrExtent}) {
        // A range that ends before the changed bar keeps its result: a change at bar 100 leaves an
        // extent over 0 to 99 alone.
        if (index <= memo->last)
            memo->current = false;
    }
}

template <typename Slot, typename Params, typename Compute>
void StudyCache::bringUp(Slot &entry, const QList<Candle> &candles, Params params, Compute compute)
{
    // An entry holds one parameter set, so other parameters replace its lines instead of adding a
    // second entry.
    if (!entry.made || !(entry.params == params)) {
        entry.params = params;
        entry.valid = 0;
        entry.made = true;
    }
    const qsizetype count = candles.size();
    // Fewer candles than valid bars means the series was cut or replaced, so none of the old
    // values is relied on.
    if (entry.valid > count)
        entry.valid = 0;
    if (entry.valid == count)
        return;
    compute(candles, params, entry.valid, entry.lines);
    entry.valid = count;
}

const Studies::Bands &StudyCache::bands(const QList<Candle> &candles, Studies::BandsParams params)
{
    bringUp(m_bands, candles, params, Studies::computeBands);
    return m_bands.lines;
}

const Studies::Macd &StudyCache::macd(const QList<Candle> &candles, Studies::MacdParams params)
{
    // Has to be compared before bringUp, which overwrites the stored parameters and would hide the
    // change.
    if (!(m_macd.params == params))
        m_macdExtent.current = false;
    bringUp(m_macd, candles, params, Studies::computeMacd);
    return m_macd.lines;
}

const Studies::Stochastic &StudyCache::stochastic(const QList<Candle> &candles,
                                                  Studies::StochasticParams params)
{
    bringUp(m_stochastic, candles, params, Studies::computeStochastic);
    return m_stochastic.lines;
}

const Studies::Atr &StudyCache::atr(const QList<Candle> &candles, Studies::AtrParams params)
{
    if (!(m_atr.params == params))
        m_atrExtent.current = false;
    bringUp(m_atr, candles, params, Studies::computeAtr);
    return m_atr.lines;
}

StudyCache::Extent StudyCache::extentOf(std::initializer_list<const QList<double> *> lines,
                                        qsizetype first, qsizetype last)
{
    double low = 0;
    double high = 0;
    bool any = false;
    for (const QList<double> *line : lines) {
        // The range may reach past either end of a line; an empty line gives end = -1 and the loop
        // does not run.
        const qsizetype end = std::min(last, line->size() - 1);
        for (qsizetype i = std::max<qsizetype>(first, 0); i <= end; ++i) {
            const double value = line->at(i);
            if (!std::isfinite(value))
                continue;
            // The first finite value replaces the initial 0, so a line running from 5 to 8 gives
            // {5, 8} and not {0, 8}.
            low = any ? std::min(low, value) : value;
            high = any ? std::max(high, value) : value;
            any = true;
        }
    }
    return Extent{low, high};
}

StudyCache::Extent StudyCache::macdExtent(qsizetype first, qsizetype last)
{
    if (!m_macdExtent.current || m_macdExtent.first != first || m_macdExtent.last != last) {
        const Studies::Macd &lines = m_macd.lines;
        m_macdExtent = {first, last, true,
                        extentOf({&lines.macd, &lines.signal, &lines.histogram}, first, last)};
    }
    return m_macdExtent.extent;
}

StudyCache::Extent StudyCache::atrExtent(qsizetype first, qsizetype last)
{
    if (!m_atrExtent.current || m_atrExtent.first != first || m_atrExtent.last != last)
        m_atrExtent = {first, last, true, extentOf({&m_atr.lines.atr}, first, last)};
    return m_atrExtent.extent;
}
