#pragma once

#include "market/candle.h"

#include <QList>

// The indicators beside the moving averages and the RSI: Bollinger Bands over the price plot,
// MACD, the stochastic oscillator and the average true range in panes under it.
//
// Each is computed bar by bar, and the value at a bar reads only the candles and the values at
// earlier bars. So computing from some bar on, with everything before it kept, gives the very
// same values as computing the whole series: that is how a tick recomputes only the forming bar.
// Values are NaN where a line has none yet.
//
// The definitions are the usual ones:
// - Bollinger Bands: the simple average of the closes over the period, and that average plus and
//   minus the deviations times the population standard deviation of the same closes.
// - MACD: the exponential average of the closes over the fast period less the one over the slow
//   period (both seeded with the plain mean of their first period closes, as the moving averages
//   are); its signal is the exponential average of the MACD over the signal period, seeded with
//   the mean of the first signal-period MACD values; the histogram is MACD less signal.
// - Stochastic: the raw %K is 100 (close - lowest low) / (highest high - lowest low) over the %K
//   period (50 when the high equals the low: the close is then neither high nor low); %K is
//   its simple average over the slowing period (1: the raw %K), %D the simple average of %K
//   over the %D period.
// - ATR: the true range is the largest of high - low, |high - previous close| and |low -
//   previous close|, so it starts at the second bar; the ATR is Wilder's average of it: the
//   mean of the first period true ranges, then (ATR (period - 1) + true range) / period. The
//   first value sits at index period, as the RSI's does.
namespace Studies {

struct BandsParams
{
    int period = 20;
    double deviations = 2.0;
    bool operator==(const BandsParams &) const = default;
};
struct MacdParams
{
    int fast = 12;
    int slow = 26;
    int signal = 9;
    bool operator==(const MacdParams &) const = default;
};
struct StochasticParams
{
    int kPeriod = 14;
    int dPeriod = 3;
    int slowing = 3;
    bool operator==(const StochasticParams &) const = default;
};
struct AtrParams
{
    int period = 14;
    bool operator==(const AtrParams &) const = default;
};

// The lines of one indicator, one value per candle each. Lines the indicator computes along
// the way (the two averages of the MACD, the raw %K, the true range) are kept too, because later
// bars read them.
struct Bands
{
    QList<double> middle, upper, lower;
};
struct Macd
{
    QList<double> fastEma, slowEma, macd, signal, histogram;
};
struct Stochastic
{
    QList<double> raw, k, d;
};
struct Atr
{
    QList<double> trueRange, atr;
};

// Each computes the values at the bars from `from` on (sizing the lines to the candles), the
// values before from being those of an earlier call over the same earlier candles.
void computeBands(const QList<Candle> &candles, BandsParams params, qsizetype from, Bands &out);
void computeMacd(const QList<Candle> &candles, MacdParams params, qsizetype from, Macd &out);
void computeStochastic(const QList<Candle> &candles, StochasticParams params, qsizetype from,
                       Stochastic &out);
void computeAtr(const QList<Candle> &candles, AtrParams params, qsizetype from, Atr &out);

// Parameters brought into the ranges the dialogs offer (a hand-edited settings file can say
// anything); a MACD's slow period is kept above its fast one.
BandsParams sane(BandsParams params);
MacdParams sane(MacdParams params);
StochasticParams sane(StochasticParams params);
AtrParams sane(AtrParams params);

} // namespace Studies
