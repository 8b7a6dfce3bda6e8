#include "orderfixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

QList<SymbolRecord> sampleSymbols()
{
    return SymbolRecord::readAll(QJsonArray{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("EURUSD")},
                    {QStringLiteral("description"), QStringLiteral("Euro vs US Dollar")},
                    {QStringLiteral("digits"), 5},
                    {QStringLiteral("contractSize"), 100000}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("XAUUSD")},
                    {QStringLiteral("description"), QStringLiteral("Gold vs US Dollar")},
                    {QStringLiteral("digits"), 2},
                    {QStringLiteral("contractSize"), QStringLiteral("100")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("BTCUSD")},
                    {QStringLiteral("description"), QStringLiteral("Bitcoin")}},
    });
}

QString bodyDifference(const QJsonObject &actual, const QJsonObject &expected)
{
    const auto text = [](const QJsonValue &value) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
                                     .toJson(QJsonDocument::Compact));
    };
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!actual.contains(it.key()))
            return u"missing member " + it.key();
        if (actual.value(it.key()) != it.value())
            return u"member " + it.key() + u" is " + text(actual.value(it.key())) + u", expected " +
                   text(it.value());
    }
    for (auto it = actual.constBegin(); it != actual.constEnd(); ++it) {
        if (!expected.contains(it.key()))
            return u"unexpected member " + it.key();
    }
    return QString();
}
