#pragma once

#include "market/candle.h"

#include <QString>

#include <optional>

// The price of a bar a moving average or band is computed from.
enum class AppliedPrice
{
    Close,
    Open,
    High,
    Low,
    Median,  // (high + low) / 2
    Typical, // (high + low + close) / 3
};

inline constexpr int appliedPriceCount = 6;

double appliedPrice(const Candle &candle, AppliedPrice price);
// "close", "open", "high", "low", "median", "typical": how the chart settings store it.
QString appliedPriceKey(AppliedPrice price);
std::optional<AppliedPrice> appliedPriceFromKey(const QString &key);
