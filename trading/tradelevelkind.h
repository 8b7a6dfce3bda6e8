#pragma once

#include <QString>
#include <QStringView>

// What a trade level on a chart marks: a position's entry, its stop-loss or take-profit, or a
// pending order's trigger price. The modify request and the Journal name a kind "ENTRY", "SL",
// "TP" or "PRICE"; a level is made with its kind and says the name where it is moved.
class TradeLevelKind
{
public:
    enum Value : quint8
    {
        Entry,
        StopLoss,
        TakeProfit,
        Price,
    };

    constexpr TradeLevelKind(Value value = Entry) noexcept : m_value(value) {}
    // By its name, matched exactly; a name no kind has reads as an entry.
    TradeLevelKind(const QString &name) : TradeLevelKind(fromName(name)) {}

    static TradeLevelKind fromName(QStringView name);

    constexpr Value value() const noexcept { return m_value; }
    QString name() const;

    friend constexpr bool operator==(TradeLevelKind, TradeLevelKind) = default;

private:
    Value m_value;
};
