#pragma once

#include <QString>
#include <QStringView>

// A drawing tool of the chart: the tool being placed and the kind of a placed drawing. The
// server stores and sends a tool by its name ("hline", "vline", "trendline", "rectangle",
// "fibonacci"); a name reads as its tool where a record is read, and the tool writes its name
// where one is sent, so the chart itself compares and switches on the value.
class DrawingTool
{
public:
    enum Value : quint8
    {
        NoTool, // no tool chosen
        HorizontalLine,
        VerticalLine,
        TrendLine,
        Rectangle,
        Fibonacci,
        Unknown, // a name none of the five has
    };

    constexpr DrawingTool(Value value = NoTool) noexcept : m_value(value) {}
    // By its name, matched exactly: the empty name is NoTool, a name no tool has Unknown.
    DrawingTool(const QString &name) : DrawingTool(fromName(name)) {}

    static DrawingTool fromName(QStringView name);

    constexpr Value value() const noexcept { return m_value; }
    // The stored name; empty for NoTool and Unknown.
    QString name() const;
    // One of the five tools.
    constexpr bool isKnown() const noexcept { return m_value != NoTool && m_value != Unknown; }
    // The lines along an axis take one anchor; the other tools two.
    constexpr bool takesOneAnchor() const noexcept
    {
        return m_value == HorizontalLine || m_value == VerticalLine;
    }

    friend constexpr bool operator==(DrawingTool, DrawingTool) = default;
    // By name, as the stored form is compared.
    friend bool operator==(DrawingTool tool, QStringView name) { return tool.name() == name; }
    friend bool operator==(DrawingTool tool, const QString &name) { return tool.name() == name; }

private:
    Value m_value;
};
