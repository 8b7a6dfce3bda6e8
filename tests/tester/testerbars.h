#pragma once

#include "market/candle.h"

#include <QList>

#include <cmath>

// A made-up but repeatable history: a slow wave with a little deterministic noise, in M15 bars
// from 2026-01-05 00:00 UTC, around 1.1 with 5 digits.
inline QList<Candle> wavyBars(int count, qint64 barMs = 900000)
{
    QList<Candle> bars;
    bars.reserve(count);
    quint32 seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / double(1u << 24) - 0.5) * 0.0008;
    };
    double previous = 1.1;
    const qint64 start = 1767571200000; // 2026-01-05T00:00:00Z
    for (int i = 0; i < count; ++i) {
        const double open = previous;
        const double close = 1.1 + 0.01 * std::sin(i / 40.0) + noise();
        const double high = std::max(open, close) + std::abs(noise()) / 2;
        const double low = std::min(open, close) - std::abs(noise()) / 2;
        auto round5 = [](double v) { return std::round(v * 1e5) / 1e5; };
        bars.append(
            Candle{start + i * barMs, round5(open), round5(high), round5(low), round5(close), 100});
        previous = round5(close);
    }
    return bars;
}
