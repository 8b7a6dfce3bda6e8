#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// The direction of a trade. Only a "type" of exactly "BUY" is a buy; every other value,
// "SELL" or not, is taken for a sell.
enum class TradeSide
{
    Buy,
    Sell
};

// One trade record (an open position, a pending order or a closed trade), read once per list:
// the Toolbox, the dialogs, the charts' levels and the outage report all work from the same
// records instead of reading the JSON again.
//
// Numbers are read with jsonNumber; a member that is missing or of another type reads as an
// empty text or 0, as the JSON reads would. Time stamps stay the texts sent.
struct TradeRecord
{
    QString id;
    QString accountId;
    QString symbol;
    TradeSide side = TradeSide::Sell;
    QString type;      // the direction as sent ("BUY", "SELL"), shown lower-case
    QString orderKind; // as sent, for example "BUY_LIMIT"
    QString status;    // "PENDING" for a pending order
    double lotSize = 0;
    double entryPrice = 0;
    double pendingPrice = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double commission = 0;
    double swap = 0;
    double pnl = 0;
    double margin = 0;
    double exitPrice = 0;
    QString createdAt;
    // "closedAt"; "updatedAt" where the server sent null for it (a close not stamped itself).
    QString closeTime;
    QString closeReason;
    QString comment;
    // The element was an object with at least one member. A list row without (an element that
    // is no object, or an empty one) offers no commands.
    bool present = false;

    bool isBuy() const { return side == TradeSide::Buy; }
    bool isPending() const { return status == u"PENDING"; }
    // The order kind as shown: "buy limit", "sell stop", or the direction ("buy", "sell") for
    // market positions and records without a kind.
    QString typeText() const;

    bool operator==(const TradeRecord &) const = default;

    static TradeRecord read(const QJsonObject &trade);
    // Every element, in the order sent (an element that is no object reads as no members).
    static QList<TradeRecord> readAll(const QJsonArray &trades);
};

Q_DECLARE_METATYPE(TradeRecord)
