#pragma once

#include "market/appliedprice.h"

#include <QColor>

// One moving-average line over the price plot.
struct MovingAverage
{
    int type = 0; // 0 simple, 1 exponential
    int period = 20;
    QColor color;
    AppliedPrice price = AppliedPrice::Close;
};
