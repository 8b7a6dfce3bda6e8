#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Readers shared by everything that shows server records. Records stay JSON objects; these
// helpers read their members the same way everywhere.

// A numeric member that may arrive as a number or a numeric string. A string that does not
// parse, a non-finite value, a missing member or any other type reads 0.
double jsonNumber(const QJsonValue &value);

// An integer member ("digits", "steps", "phase", "sortOrder"): fallback when missing or not a
// number.
int jsonInt(const QJsonValue &value, int fallback);

// "Real", "Demo", or the plan name with " — Funded" / " — Challenge" / " — Challenge p/s".
QString accountLabel(const QJsonObject &account);

// The order kind as shown: "buy limit", "sell stop", or the direction ("buy", "sell") for
// market positions.
QString tradeTypeText(const QJsonObject &trade);

// The first 8 characters of an id, as ids are shown to the user.
QString shortId(const QString &id);

// An ISO 8601 date-time with optional milliseconds and zone; invalid when it does not parse.
QDateTime parseTimestamp(const QString &text);

// A symbol's price decimals: "digits", 5 when missing, kept within 0..10.
int symbolDigits(const QJsonObject &symbol);

// The order symbols are listed in everywhere: "sortOrder" ascending, then the name.
bool symbolSortsBefore(const QJsonObject &a, const QJsonObject &b);

// Symbol name to price decimals, for every symbol record of the array.
QHash<QString, int> digitsMap(const QJsonArray &symbols);

// A price in fixed notation with the symbol's decimals (kept within 0..10; C locale, no
// grouping), exactly as QString::number(price, 'f', digits) writes it but several times faster:
// prices are written for every symbol of every prices message. Negative zero is written "0".
QString formatPrice(double price, int digits);
// An amount with two decimals and English thousands grouping: "1,234.50", "-12.00".
QString formatMoney(double amount);
// Whether the fast fixed notation must leave a value to the toolkit: not finite, 1e15 or more in
// magnitude, or an exact half at the first dropped digit (the standard library rounds such ties
// to even, the toolkit away from zero).
bool fixedNotationNeedsToolkit(double value, int decimals);
