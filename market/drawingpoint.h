#pragma once

#include <QtGlobal>

// An anchor of a drawing: the start time of the bar it was placed on and a price. Anchored in
// time, so a drawing lands on the matching bars of every timeframe.
struct DrawingPoint
{
    qint64 time = 0;
    double price = 0;
};
