#pragma once

#include "experts/testerreport.h"
#include "experts/testersettings.h"
#include "tester/testeroptimiser.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The stored forms of tests: the job the command line reads, the report it writes and the
// rows of an optimisation slice. Written in a fixed order, so equal reports are equal bytes.
namespace TesterJson {

QJsonObject settings(const TesterSettings &settings);
// Missing members keep their defaults; a member of the wrong type is an error.
TesterSettings readSettings(const QJsonObject &object, QString *error);

QJsonObject report(const TesterReport &report);
QByteArray reportBytes(const TesterReport &report);
TesterReport readReport(const QJsonObject &object, QString *error);

QJsonObject figures(const TesterFigures &figures);
TesterFigures readFigures(const QJsonObject &object);

QJsonObject row(const TesterResultRow &row);
TesterResultRow readRow(const QJsonObject &object, QString *error);
QByteArray rowsBytes(const QList<TesterResultRow> &rows);
QList<TesterResultRow> readRows(const QByteArray &bytes, QString *error);

QJsonObject range(const TesterInputRange &range);
TesterInputRange readRange(const QJsonObject &object, QString *error);

} // namespace TesterJson
