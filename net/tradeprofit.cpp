#include "net/tradeprofit.h"

#include "net/records.h"

TradeProfit TradeProfit::read(const QJsonObject &row)
{
    return {row.value(QLatin1String("accountId")).toString(),
            row.value(QLatin1String("id")).toString(), jsonNumber(row.value(QLatin1String("pnl")))};
}

QList<TradeProfit> TradeProfit::readAll(const QJsonArray &rows)
{
    QList<TradeProfit> profits;
    profits.reserve(rows.size());
    for (const QJsonValue value : rows)
        profits.append(read(value.toObject()));
    return profits;
}
