#pragma once

#include "market/candle.h"

#include <QList>

// n hourly bars ending with the current hour's, flat at 1.1 but for closes rising by 0.0001 a
// bar: a chart's history whose newest bar a live price folds into.
QList<Candle> hourlyCandles(int n);
