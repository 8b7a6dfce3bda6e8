#pragma once

#include "droppingserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// Symbol records as the main window hands them over: EURUSD (5 digits, 100000 units per lot),
// XAUUSD (2 digits, 100 units), BTCUSD (neither digits nor contract size).
QList<QJsonObject> sampleSymbols();

// Compares two JSON objects member by member, naming the first member that is missing, extra
// or different. Empty when they agree.
QString bodyDifference(const QJsonObject &actual, const QJsonObject &expected);
