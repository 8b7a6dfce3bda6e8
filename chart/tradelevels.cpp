#include "chart/tradelevels.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ChartWindow", text);
}

} // namespace

QList<TradeLevel> tradeLevels(const QString &symbol, const QJsonArray &open,
                              const QJsonArray &pending)
{
    QList<TradeLevel> levels;
    for (const QJsonValue &value : open) {
        const QJsonObject trade = value.toObject();
        if (trade.value(QLatin1String("symbol")).toString() != symbol)
            continue;
        const QString id = trade.value(QLatin1String("id")).toString();
        const QString shortName = shortId(id);
        const bool buy = trade.value(QLatin1String("type")).toString() == u"BUY";
        const double lots = jsonNumber(trade.value(QLatin1String("lotSize")));
        levels.append(TradeLevel{
            id, QStringLiteral("ENTRY"), jsonNumber(trade.value(QLatin1String("entryPrice"))),
            tr("%1 %2 #%3")
                .arg(buy ? tr("buy") : tr("sell"), QString::number(lots, 'f', 2), shortName),
            buy ? QColor(0x3b, 0xa7, 0xff) : QColor(0xff, 0x4a, 0x4a), Qt::SolidLine, false});
        const double stopLoss = jsonNumber(trade.value(QLatin1String("stopLoss")));
        if (stopLoss > 0)
            levels.append(TradeLevel{id, QStringLiteral("SL"), stopLoss,
                                     tr("sl #%1").arg(shortName), QColor(0xff, 0x4a, 0x4a),
                                     Qt::DashLine, true});
        const double takeProfit = jsonNumber(trade.value(QLatin1String("takeProfit")));
        if (takeProfit > 0)
            levels.append(TradeLevel{id, QStringLiteral("TP"), takeProfit,
                                     tr("tp #%1").arg(shortName), QColor(0x00, 0xe6, 0x76),
                                     Qt::DashLine, true});
    }
    for (const QJsonValue &value : pending) {
        const QJsonObject trade = value.toObject();
        if (trade.value(QLatin1String("symbol")).toString() != symbol)
            continue;
        const QString id = trade.value(QLatin1String("id")).toString();
        const QString kind =
            trade.value(QLatin1String("orderKind")).toString().toLower().replace(u'_', u' ');
        levels.append(TradeLevel{
            id, QStringLiteral("PRICE"), jsonNumber(trade.value(QLatin1String("pendingPrice"))),
            tr("%1 %2 #%3")
                .arg(kind,
                     QString::number(jsonNumber(trade.value(QLatin1String("lotSize"))), 'f', 2),
                     shortId(id)),
            QColor(0xff, 0xa7, 0x26), Qt::DashDotLine, true});
    }
    return levels;
}
