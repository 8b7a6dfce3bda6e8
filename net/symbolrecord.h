#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One tradable symbol (an element of the hello's "symbols"), read once. A member that is
// missing or of another type reads as an empty text, 0 or the integer's default, so a
// default-constructed record is what a symbol without members reads as.
struct SymbolRecord
{
    QString name;
    QString description;
    int digits = 5; // price decimals, kept within 0..10
    double dailyOpen = 0;
    double contractSize = 0;
    double commission = 0;
    double swapLong = 0;
    double swapShort = 0;
    int sortOrder = 0;
    QString quoteCurrency; // as sent, may be empty

    bool operator==(const SymbolRecord &) const = default;

    static SymbolRecord read(const QJsonObject &symbol);
    // Every element, in the order sent (an element that is no object reads as no members).
    static QList<SymbolRecord> readAll(const QJsonArray &symbols);

    // The order symbols are listed in everywhere: "sortOrder" ascending, then the name
    // (case-sensitive).
    static bool sortsBefore(const SymbolRecord &a, const SymbolRecord &b);
};
