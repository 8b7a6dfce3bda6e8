#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

// The reading rules and formatters shared by everything that reads or shows server records:
// the record readers (AccountRecord, SymbolRecord, TradeRecord, ...) read their members with
// these, and prices and amounts are written with these everywhere.

// A numeric member that may arrive as a number or a numeric string. A string that does not
// parse, a non-finite value, a missing member or any other type reads 0.
double jsonNumber(const QJsonValue &value);

// An integer member ("digits", "steps", "phase", "sortOrder"): fallback when missing or not a
// number.
int jsonInt(const QJsonValue &value, int fallback);

// The first 8 characters of an id, as ids are shown to the user.
QString shortId(const QString &id);

// An ISO 8601 date-time with optional milliseconds and zone; invalid when it does not parse.
QDateTime parseTimestamp(const QString &text);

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
