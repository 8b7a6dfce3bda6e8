#pragma once

#include "experts/testerreport.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The report as files: an HTML page that stands alone (its curve an embedded PNG) and the
// trades as CSV. Failures are the message to show, empty on success.
namespace TesterExport {

QByteArray html(const TesterReport &report, const QImage &curve);
// One header line, then one line per trade; numbers in the C locale, times in UTC.
QByteArray tradesCsv(const TesterReport &report);
// Writes the whole file or nothing: a file that exists stays as it was when writing fails.
QString write(const QString &path, const QByteArray &bytes);

} // namespace TesterExport
