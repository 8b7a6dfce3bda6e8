#pragma once

#include "droppingserver.h"
#include "net/symbolrecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// Symbol records as the main window hands them over: EURUSD (5 digits, 100000 units per lot),
// XAUUSD (2 digits, 100 units given as a text), BTCUSD (neither digits nor contract size).
QList<SymbolRecord> sampleSymbols();

// Compares two JSON objects member by member, naming the first member that is missing, extra
// or different. Empty when they agree.
QString bodyDifference(const QJsonObject &actual, const QJsonObject &expected);
