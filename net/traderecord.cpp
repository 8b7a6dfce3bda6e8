#include "net/traderecord.h"

#include "net/records.h"

TradeRecord TradeRecord::read(const QJsonObject &trade)
{
    TradeRecord record;
    record.id = trade.value(QLatin1String("id")).toString();
    record.symbol = trade.value(QLatin1String("symbol")).toString();
    record.buy = trade.value(QLatin1String("type")).toString() == u"BUY";
    record.orderKind = trade.value(QLatin1String("orderKind")).toString();
    record.lotSize = jsonNumber(trade.value(QLatin1String("lotSize")));
    record.entryPrice = jsonNumber(trade.value(QLatin1String("entryPrice")));
    record.stopLoss = jsonNumber(trade.value(QLatin1String("stopLoss")));
    record.takeProfit = jsonNumber(trade.value(QLatin1String("takeProfit")));
    record.pendingPrice = jsonNumber(trade.value(QLatin1String("pendingPrice")));
    record.comment = trade.value(QLatin1String("comment")).toString();
    return record;
}

QList<TradeRecord> TradeRecord::readAll(const QJsonArray &trades)
{
    QList<TradeRecord> records;
    records.reserve(trades.size());
    for (const QJsonValue &value : trades)
        records.append(read(value.toObject()));
    return records;
}
