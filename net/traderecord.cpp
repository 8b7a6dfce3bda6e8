#include "net/traderecord.h"

#include "net/records.h"

#include <cmath>

namespace {

// A member read in place: a QJsonValue made for each would cost more than the lookup.
QString textOf(const QJsonObject &object, QLatin1StringView member)
{
    const auto found = object.constFind(member);
    return found == object.constEnd() ? QString() : (*found).toString();
}

// As jsonNumber reads it.
double numberOf(const QJsonObject &object, QLatin1StringView member)
{
    const auto found = object.constFind(member);
    if (found == object.constEnd())
        return 0;
    const QJsonValueConstRef value = *found;
    if (value.isString())
        return jsonNumber(QJsonValue(value.toString()));
    const double number = value.toDouble(0);
    return std::isfinite(number) ? number : 0;
}

} // namespace

TradeRecord TradeRecord::read(const QJsonObject &trade)
{
    const auto text = [&trade](const char *member) {
        return textOf(trade, QLatin1StringView(member));
    };
    const auto number = [&trade](const char *member) {
        return numberOf(trade, QLatin1StringView(member));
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
    const auto closedAt = trade.constFind(QLatin1StringView("closedAt"));
    record.closeTime =
        closedAt != trade.constEnd() && (*closedAt).isNull() ? text("updatedAt") : text("closedAt");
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
