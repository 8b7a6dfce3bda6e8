/*
 * Computes the moving averages and the RSI one bar at a time over a small running state. The step
 * functions hold all the arithmetic, and the whole-series functions run them from bar 0 with a
 * fresh state. Bars must be stepped in order, each exactly once per state, because the state does
 * not record which bars it has seen.
 */
#include "market/indicators.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

double rsiValue(double avgGain, double avgLoss)
{
    // Keeps the division below defined; a flat series, with both averages 0, also reads 100.
    // Otherwise gains of 3 against losses of 1 give 100 - 100 / 4 = 75.
    if (avgLoss == 0)
        return 100.0;
    return 100.0 - 100.0 / (avgGain / avgLoss + 1.0);
}

} // namespace

namespace Indicators {

int effectiveMaPeriod(int period)
{
    return period < 2 ? 1 : period;
}

double stepMa(const QList<Candle> &candles, int type, int period, qsizetype i, State &state,
              AppliedPrice price)
{
    const qsizetype p = effectiveMaPeriod(period);
    const double close = appliedPrice(candles.at(i), price);
    if (type == 0) {
        state.a += close;
        // The window slides by dropping the bar that just left it: with p = 3, bar 3 adds itself
        // and removes bar 0.
        if (i >= p)
            state.a -= appliedPrice(candles.at(i - p), price);
        return i >= p - 1 ? state.a / static_cast<double>(p) : noValue;
    }
    if (i < p) {
        state.a += close;
        if (i < p - 1)
            return noValue;
        state.a /= static_cast<double>(p); // the seed: from here on the state is the average
        return state.a;
    }
    // A period of 9 gives k = 0.2, so the new price weighs a fifth.
    const double k = 2.0 / (static_cast<double>(p) + 1.0);
    state.a = k * close + (1.0 - k) * state.a;
    return state.a;
}

double stepRsi(const QList<Candle> &candles, int period, qsizetype i, State &state)
{
    if (period < 1 || i == 0)
        return noValue;
    const double d = candles.at(i).close - candles.at(i - 1).close;
    // Bars 1 to period supply exactly period differences, so the first averages are complete at i
    // == period. b collects losses as positive amounts.
    if (i <= period) {
        if (d >= 0)
            state.a += d;
        else
            state.b -= d;
        if (i < period)
            return noValue;
        state.a /= period;
        state.b /= period;
        return rsiValue(state.a, state.b);
    }
    const double g = std::max(d, 0.0);
    const double l = std::max(-d, 0.0);
    // Each average keeps period - 1 parts of its old value: at period 14, an average of 1 with a
    // gain of 15 becomes (13 + 15) / 14 = 2.
    state.a = (state.a * (period - 1) + g) / period;
    state.b = (state.b * (period - 1) + l) / period;
    return rsiValue(state.a, state.b);
}

} // namespace Indicators

QList<double> computeMa(const QList<Candle> &candles, int type, int period, AppliedPrice price)
{
    QList<double> values(candles.size(), noValue);
    Indicators::State state;
    if (candles.size() < Indicators::effectiveMaPeriod(period))
        return values;
    for (qsizetype i = 0; i < candles.size(); ++i)
        values[i] = Indicators::stepMa(candles, type, period, i, state, price);
    return values;
}

QList<double> computeRsi(const QList<Candle> &candles, int period)
{
    QList<double> values(candles.size(), noValue);
    if (period < 1 || candles.size() <= period)
        return values;
    Indicators::State state;
    for (qsizetype i = 0; i < candles.size(); ++i)
        values[i] = Indicators::stepRsi(candles, period, i, state);
    return values;
}
