#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The members of a trade record (an open position or a pending order) that the charts draw
// their trade levels from, read once per trade list: every chart window of the session builds
// its levels from the same records instead of reading the JSON again.
struct TradeRecord
{
    QString id;
    QString symbol;
    bool buy = false;  // "type" is exactly "BUY"
    QString orderKind; // as sent, for example "BUY_LIMIT"
    double lotSize = 0;
    double entryPrice = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double pendingPrice = 0;
    QString comment; // the order's free comment; experts tag theirs

    // Numbers are read with jsonNumber; a member that is missing or of another type reads as
    // an empty text, false or 0, as the JSON reads would.
    static TradeRecord read(const QJsonObject &trade);
    static QList<TradeRecord> readAll(const QJsonArray &trades);
};
