#include "trading/pricealert.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool PriceAlert::firesAt(double bid) const
{
    if (triggered || !(bid > 0))
        return false;
    return above ? bid >= price : bid <= price;
}

namespace PriceAlertStore {

Parsed parse(const QString &text)
{
    Parsed result;
    if (text.trimmed().isEmpty())
        return result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QCoreApplication::translate("AlertsPane", "not valid JSON (%1 at offset %2)")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    if (!document.isArray()) {
        result.error = QCoreApplication::translate("AlertsPane", "not a JSON array");
        return result;
    }
    int dropped = 0;
    const QJsonArray array = document.array();
    for (const QJsonValue value : array) {
        if (!value.isObject()) {
            ++dropped;
            continue;
        }
        const QJsonObject object = value.toObject();
        PriceAlert alert;
        alert.symbol = object.value(QLatin1String("symbol")).toString();
        alert.above = object.value(QLatin1String("above")).toBool();
        alert.price = jsonNumber(object.value(QLatin1String("price")));
        alert.triggered = object.value(QLatin1String("triggered")).toBool();
        result.alerts.append(alert);
    }
    if (dropped > 0)
        result.error = QCoreApplication::translate("AlertsPane", "%1 of %2 entries are not alerts")
                           .arg(dropped)
                           .arg(array.size());
    return result;
}

QString serialize(const QList<PriceAlert> &alerts)
{
    QJsonArray array;
    for (const PriceAlert &alert : alerts) {
        array.append(QJsonObject{
            {QStringLiteral("symbol"), alert.symbol},
            {QStringLiteral("above"), alert.above},
            {QStringLiteral("price"), alert.price},
            {QStringLiteral("triggered"), alert.triggered},
        });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace PriceAlertStore
