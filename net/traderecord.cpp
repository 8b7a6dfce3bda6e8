#include "net/traderecord.h"

#include "net/records.h"

TradeRecord TradeRecord::read(const QJsonObject &trade)
{
    const auto text = [&trade](const char *member) {
        return trade.value(QLatin1String(member)).toString();
    };
    const auto number = [&trade](const char *member) {
        return jsonNumber(trade.value(QLatin1String(member)));
    };
    TradeRecord record;
    record.id = text("id");
    record.accountId = text("accountId");
    record.symbol = text("symbol");
    record.type = text("type");
    record.side = record.type == u"BUY" ? TradeSide::Buy : TradeSide::Sell;
    record.orderKind = text("orderKind");
    record.status = text("status");
    record.lotSize = number("lotSize");
    record.entryPrice = number("entryPrice");
    record.pendingPrice = number("pendingPrice");
    record.stopLoss = number("stopLoss");
    record.takeProfit = number("takeProfit");
    record.commission = number("commission");
    record.swap = number("swap");
    record.pnl = number("pnl");
    record.margin = number("margin");
    record.exitPrice = number("exitPrice");
    record.createdAt = text("createdAt");
    record.closeTime =
        trade.value(QLatin1String("closedAt")).isNull() ? text("updatedAt") : text("closedAt");
    record.closeReason = text("closeReason");
    record.comment = text("comment");
    record.present = !trade.isEmpty();
    return record;
}

QList<TradeRecord> TradeRecord::readAll(const QJsonArray &trades)
{
    QList<TradeRecord> records;
    records.reserve(trades.size());
    for (const QJsonValue value : trades)
        records.append(read(value.toObject()));
    return records;
}

QString TradeRecord::typeText() const
{
    if (orderKind.isEmpty() || orderKind == u"MARKET")
        return type.toLower();
    return orderKind.toLower().replace(u'_', u' ');
}
