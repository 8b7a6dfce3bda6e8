#pragma once

#include <QtGlobal>

// How a chart draws its bars. The saved layout stores the type as a number (0 candlesticks,
// 1 bars, 2 line); the number reads as its type where the settings are read and is written
// where they are saved.
class ChartType
{
public:
    enum Value : quint8
    {
        Candlesticks,
        Bars,
        Line,
    };
    static constexpr int count = 3;

    constexpr ChartType(Value value = Candlesticks) noexcept : m_value(value) {}
    // By its stored number; a number outside the three reads as candlesticks.
    constexpr ChartType(int number) noexcept
        : m_value(number >= 0 && number < count ? static_cast<Value>(number) : Candlesticks)
    {
    }

    constexpr Value value() const noexcept { return m_value; }
    constexpr int number() const noexcept { return m_value; }

    friend constexpr bool operator==(ChartType, ChartType) = default;

private:
    Value m_value;
};
