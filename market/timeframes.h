#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The chart timeframes: codes as the server and the stored layout use them ("1m" ... "1mn"),
// labels as the user sees them ("M1" ... "MN"), and the bar duration of each.

// Every code in menu order.
QStringList timeframeCodes();
// The timeframe of a new chart when none is chosen, "15m".
QString defaultTimeframe();
// Whether the code is one of the known timeframes (compared exactly).
bool isTimeframe(const QString &code);
// The label of a code, or the code in upper case when it is not a known timeframe.
QString labelForTimeframe(const QString &code);
// The bar duration in ms, or 900000 (15 minutes) for an unknown code.
qint64 msForTimeframe(const QString &code);

// The keys that pick the timeframes on a chart, one per code in menu order, as portable key
// texts ("1" ... "8" unless the trader assigned others under "chart/timeframeKeys"; an
// assignment that does not name eight keys is not used).
QStringList timeframeKeys();
