#pragma once

#include "market/appliedprice.h"
#include "market/candle.h"

#include <QList>

// The indicator lines drawn on a chart. Both return one value per candle, NaN where the line
// has no value yet.

// Moving average of the closes: type 0 simple, any other type exponential (seeded with the
// plain mean of the first period closes, so the line depends on how much history is loaded).
// A period below 2 reads 1.
QList<double> computeMa(const QList<Candle> &candles, int type, int period,
                        AppliedPrice price = AppliedPrice::Close);

// Relative strength index of the closes with Wilder smoothing; the first value sits at index
// period.
QList<double> computeRsi(const QList<Candle> &candles, int period);

namespace Indicators {

// The running state of one line after some prefix of the series. Stepping it bar by bar is how
// both the whole-series functions above and the incremental cache compute, so both give the
// very same values.
struct State
{
    double a =
        0; // simple: running sum; exponential: sum, then the average; RSI: gain sum, then avgGain
    double b = 0; // RSI: loss sum, then avgLoss
};

int effectiveMaPeriod(int period);
// Advances the state over bar i (the state holds bars 0 .. i-1) and returns the value at i.
double stepMa(const QList<Candle> &candles, int type, int period, qsizetype i, State &state,
              AppliedPrice price = AppliedPrice::Close);
double stepRsi(const QList<Candle> &candles, int period, qsizetype i, State &state);

} // namespace Indicators
