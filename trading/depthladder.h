#pragma once

#include <QList>

#include <functional>

// The Depth of Market ladder. The server sends no order book: the ladder is built around the
// best prices, one price step apart, with made-up volumes.
namespace DepthLadder {

struct Row
{
    bool sell = false;
    double price = 0;
    int volume = 0;
};

// A number in 0..bound-1.
using Random = std::function<int(int bound)>;

constexpr int levelsPerSide = 8;

// One point of the last decimal, or the spread when it is wider.
double step(double bid, double ask, int digits);

// Sixteen rows from the highest price down: eight sell rows from ask + 7 steps down to the ask,
// with volumes 61 - 7i plus 0..4, then eight buy rows from the bid down to bid - 7 steps, with
// volumes 12 + 7i plus 0..4. The random source is asked for the sell then the buy volume of
// each level in turn.
QList<Row> rows(double bid, double ask, int digits, const Random &random);

} // namespace DepthLadder
