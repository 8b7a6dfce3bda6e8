/*
 * Computes Bollinger Bands, MACD, the stochastic oscillator and the average true range into lists
 * with one value per candle. Each compute function sizes its lines, then fills them in ascending
 * order from the requested bar, reading candles, earlier values and lines it has just written for
 * the same bar. No state lives outside the lists, so work can resume at any bar as long as the
 * values before it are intact. The sane overloads bring parameters into the ranges these loops
 * expect.
 */
#include "market/studies.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

void sizeTo(QList<double> &line, qsizetype count)
{
    // Only added places are filled with NaN; values already there stay, which is what lets a later
    // call resume from them.
    line.resize(count, noValue);
}

// The exponential average at bar i of a line whose values start at bar start: seeded at bar
// start + period - 1 with the plain mean of the first period values, then k x + (1 - k) prev.
// The same arithmetic as the moving averages'.
template <typename Input>
double emaAt(const Input &in, qsizetype start, int period, qsizetype i, const QList<double> &out)
{
    // With start 25 and period 9 the seed sits at bar 33, the first bar that has nine values
    // behind it.
    const qsizetype seed = start + period - 1;
    if (i < seed)
        return noValue;
    if (i == seed) {
        double sum = 0;
        for (qsizetype j = start; j <= seed; ++j)
            sum += in(j);
        return sum / static_cast<double>(period);
    }
    const double k = 2.0 / (static_cast<double>(period) + 1.0);
    // Reads the value written for the bar before, so out must be filled in order and be the same
    // line the result goes into.
    return k * in(i) + (1.0 - k) * out.at(i - 1);
}

// The plain mean of in over the period bars ending at i, when all of them lie at or after start.
double meanAt(const QList<double> &in, qsizetype start, int period, qsizetype i)
{
    // The guard also keeps NaN values before start out of the sum; one of them would turn the
    // whole mean into NaN.
    if (i < start + period - 1)
        return noValue;
    double sum = 0;
    for (qsizetype j = i - period + 1; j <= i; ++j)
        sum += in.at(j);
    return sum / static_cast<double>(period);
}

int clampInt(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

} // namespace

namespace Studies {

void computeBands(const QList<Candle> &candles, BandsParams params, qsizetype from, Bands &out)
{
    const qsizetype count = candles.size();
    sizeTo(out.middle, count);
    sizeTo(out.upper, count);
    sizeTo(out.lower, count);
    const int p = std::max(params.period, 1);
    // Each bar sums its own window afresh, so no running total has to survive between calls and
    // rounding does not build up along the series.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < count; ++i) {
        if (i < p - 1) {
            out.middle[i] = out.upper[i] = out.lower[i] = noValue;
            continue;
        }
        double sum = 0;
        for (qsizetype j = i - p + 1; j <= i; ++j)
            sum += candles.at(j).close;
        const double mean = sum / p;
        double squares = 0;
        for (qsizetype j = i - p + 1; j <= i; ++j) {
            const double d = candles.at(j).close - mean;
            squares += d * d;
        }
        // Divides by p, not p - 1. For closes 1 and 3 with p = 2 the mean is 2, the squares sum to
        // 2, and the width is the deviations times 1.
        const double width = params.deviations * std::sqrt(squares / p);
        out.middle[i] = mean;
        out.upper[i] = mean + width;
        out.lower[i] = mean - width;
    }
}

void computeMacd(const QList<Candle> &candles, MacdParams params, qsizetype from, Macd &out)
{
    const qsizetype count = candles.size();
    sizeTo(out.fastEma, count);
    sizeTo(out.slowEma, count);
    sizeTo(out.macd, count);
    sizeTo(out.signal, count);
    sizeTo(out.histogram, count);
    const auto closes = [&candles](qsizetype i) { return candles.at(i).close; };
    const auto macd = [&out](qsizetype i) { return out.macd.at(i); };
    // The slow average is the later of the two to start when slow exceeds fast, as sane ensures.
    // The periods are used here as given, without the lower bounds the other studies apply.
    const qsizetype macdStart = params.slow - 1;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < count; ++i) {
        // The order inside the loop matters: the MACD needs both averages of this bar, the signal
        // needs the MACD, and the histogram needs both. With 12, 26 and 9 the MACD starts at bar
        // 25 and the signal at 33; until then NaN carries through the subtraction into the
        // histogram.
        out.fastEma[i] = emaAt(closes, 0, params.fast, i, out.fastEma);
        out.slowEma[i] = emaAt(closes, 0, params.slow, i, out.slowEma);
        out.macd[i] = i >= macdStart ? out.fastEma.at(i) - out.slowEma.at(i) : noValue;
        out.signal[i] = emaAt(macd, macdStart, params.signal, i, out.signal);
        out.histogram[i] = out.macd.at(i) - out.signal.at(i);
    }
}

void computeStochastic(const QList<Candle> &candles, StochasticParams params, qsizetype from,
                       Stochastic &out)
{
    const qsizetype count = candles.size();
    sizeTo(out.raw, count);
    sizeTo(out.k, count);
    sizeTo(out.d, count);
    const int p = std::max(params.kPeriod, 1);
    // The first bar where %K has a value. With a %K period of 14 and slowing 3 it is 13 + 2 = 15,
    // so a %D period of 3 first gives a value at bar 17.
    const qsizetype kStart = p - 1 + std::max(params.slowing, 1) - 1;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < count; ++i) {
        if (i < p - 1) {
            out.raw[i] = noValue;
        } else {
            // Starts from bar i itself, so the loop below only needs the p - 1 bars before it.
            double high = candles.at(i).high;
            double low = candles.at(i).low;
            for (qsizetype j = i - p + 1; j < i; ++j) {
                high = std::max(high, candles.at(j).high);
                low = std::min(low, candles.at(j).low);
            }
            out.raw[i] = high > low ? 100.0 * (candles.at(i).close - low) / (high - low) : 50.0;
        }
        out.k[i] = meanAt(out.raw, p - 1, std::max(params.slowing, 1), i);
        out.d[i] = meanAt(out.k, kStart, std::max(params.dPeriod, 1), i);
    }
}

void computeAtr(const QList<Candle> &candles, AtrParams params, qsizetype from, Atr &out)
{
    const qsizetype count = candles.size();
    sizeTo(out.trueRange, count);
    sizeTo(out.atr, count);
    const int p = std::max(params.period, 1);
    for (qsizetype i = std::max<qsizetype>(from, 0); i < count; ++i) {
        // The first bar has no previous close, so it has no true range, and the seed sum further
        // down starts at bar 1.
        if (i == 0) {
            out.trueRange[i] = noValue;
            out.atr[i] = noValue;
            continue;
        }
        const Candle &c = candles.at(i);
        const double previous = candles.at(i - 1).close;
        // The two distances from the previous close count gaps: a bar from 10 to 11 after a close
        // of 8 has a range of 3, not 1.
        out.trueRange[i] =
            std::max({c.high - c.low, std::abs(c.high - previous), std::abs(c.low - previous)});
        if (i < p) {
            out.atr[i] = noValue;
        } else if (i == p) {
            double sum = 0;
            for (qsizetype j = 1; j <= p; ++j)
                sum += out.trueRange.at(j);
            out.atr[i] = sum / p;
        } else {
            // Continues from the ATR of the bar before, so that value must already be final when
            // the computation resumes here.
            out.atr[i] = (out.atr.at(i - 1) * (p - 1) + out.trueRange.at(i)) / p;
        }
    }
}

BandsParams sane(BandsParams params)
{
    params.period = clampInt(params.period, 2, 400);
    // Must come before the clamp, which would let NaN through because every comparison with it is
    // false. Infinity also becomes 2.0 here rather than the upper limit.
    if (!std::isfinite(params.deviations))
        params.deviations = 2.0;
    params.deviations = std::clamp(params.deviations, 0.1, 10.0);
    return params;
}

MacdParams sane(MacdParams params)
{
    // Capping fast at 399 keeps fast + 1 within 400, since std::clamp requires its lower bound not
    // to exceed the upper. A fast of 30 with a slow of 26 ends as 30 and 31.
    params.fast = clampInt(params.fast, 2, 399);
    params.slow = clampInt(params.slow, params.fast + 1, 400);
    params.signal = clampInt(params.signal, 2, 400);
    return params;
}

StochasticParams sane(StochasticParams params)
{
    params.kPeriod = clampInt(params.kPeriod, 2, 400);
    params.dPeriod = clampInt(params.dPeriod, 1, 400);
    params.slowing = clampInt(params.slowing, 1, 400);
    return params;
}

AtrParams sane(AtrParams params)
{
    params.period = clampInt(params.period, 2, 400);
    return params;
}

} // namespace Studies
