#include "tester/testerjson.h"

#include <QJsonDocument>

namespace TesterJson {

QJsonObject settings(const TesterSettings &)
{
    return {};
}

TesterSettings readSettings(const QJsonObject &, QString *)
{
    return {};
}

QJsonObject report(const TesterReport &)
{
    return {};
}

QByteArray reportBytes(const TesterReport &r)
{
    return QJsonDocument(report(r)).toJson(QJsonDocument::Compact);
}

TesterReport readReport(const QJsonObject &, QString *)
{
    return {};
}

QJsonObject figures(const TesterFigures &)
{
    return {};
}

TesterFigures readFigures(const QJsonObject &)
{
    return {};
}

QJsonObject row(const TesterResultRow &)
{
    return {};
}

TesterResultRow readRow(const QJsonObject &, QString *)
{
    return {};
}

QByteArray rowsBytes(const QList<TesterResultRow> &)
{
    return {};
}

QList<TesterResultRow> readRows(const QByteArray &, QString *)
{
    return {};
}

QJsonObject range(const TesterInputRange &)
{
    return {};
}

TesterInputRange readRange(const QJsonObject &, QString *)
{
    return {};
}

} // namespace TesterJson
