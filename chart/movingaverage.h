#pragma once

#include <QColor>

// One moving-average line over the price plot.
struct MovingAverage
{
    int type = 0; // 0 simple, 1 exponential
    int period = 20;
    QColor color;
};
