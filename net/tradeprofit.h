#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The floating profit of one open position, as a "trades_update" of the feed reports it.
struct TradeProfit
{
    QString accountId;
    QString id;
    double pnl = 0;

    static TradeProfit read(const QJsonObject &row);
    // Every element of the update's "data", in the order sent.
    static QList<TradeProfit> readAll(const QJsonArray &rows);
};
