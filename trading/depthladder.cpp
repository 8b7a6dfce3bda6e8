#include "trading/depthladder.h"

#include <algorithm>
#include <cmath>

namespace DepthLadder {

double step(double bid, double ask, int digits)
{
    return std::max(std::pow(10.0, -digits), ask - bid);
}

QList<Row> rows(double bid, double ask, int digits, const Random &random)
{
    const double tick = step(bid, ask, digits);
    QList<Row> ladder(qsizetype{2} * levelsPerSide);
    for (int i = 0; i < levelsPerSide; ++i) {
        Row &sell = ladder[i];
        sell.sell = true;
        sell.price = ask + (levelsPerSide - 1 - i) * tick;
        sell.volume = 61 - 7 * i + random(5);
        Row &buy = ladder[levelsPerSide + i];
        buy.price = bid - i * tick;
        buy.volume = 12 + 7 * i + random(5);
    }
    return ladder;
}

} // namespace DepthLadder
