#pragma once

#include "net/traderecord.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QString>

// The bodies of the order requests (place, modify) and the reading of their replies, shared by
// the order and modify dialogs and TradeCommands (one-click, expert and dragged-level orders,
// close, cancel). Pure functions apart from readReply.
namespace OrderRequests {

enum class Kind
{
    Market,
    Limit,
    Stop
};

// One order to place. Members that do not apply to the kind are ignored.
struct Placement
{
    QString accountId;
    QString symbol;
    QString side; // "BUY" or "SELL"
    double lotSize = 0;
    Kind kind = Kind::Market;
    double pendingPrice = 0; // trigger price of a pending order
    double stopLoss = 0;     // sent only when above 0
    double takeProfit = 0;   // sent only when above 0
    QString comment;         // sent trimmed, only when not empty
};

// "MARKET", or the side followed by "_LIMIT" or "_STOP".
QString orderKindText(Kind kind, const QString &side);

// Why the placement must not be sent, or an empty text. A pending order needs a trigger price
// above 0.
QString placementError(const Placement &placement);

// The placement body: "accountId", "symbol", "lotSize", "orderKind" always; "type" for market
// orders; "pendingPrice" for pending ones; "stopLoss", "takeProfit", "comment" only when set.
QJsonObject placementBody(const Placement &placement);

// The one-click body: market order without stops or comment.
QJsonObject quickTradeBody(const QString &accountId, const QString &symbol, const QString &side,
                           double lots);

// The trimmed text of a price field as a number; 0 when it is empty or does not parse.
double fieldNumber(const QString &text);

// The modify dialog's body: each member whose field text is non-empty after trimming (a field
// holding 0 sends 0); "pendingPrice" only when the trade is pending.
QJsonObject modificationBody(const QString &stopLossText, const QString &takeProfitText,
                             const QString &pendingPriceText, bool pending);

// A level dragged on a chart: the trade's current stop-loss and take-profit when above 0, its
// trigger price when pending, then the dragged member ("SL" stopLoss, "TP" takeProfit, any other
// kind pendingPrice) set to the new price.
QJsonObject levelModificationBody(const TradeRecord &trade, const QString &kind, double price);

enum class Outcome
{
    Accepted,
    Failed,       // the server refused or the request never reached it
    StateUnknown, // sent, but no answer: the server may have carried it out
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString errorText; // empty when accepted
    QString tradeId;   // the "id" an accepted answer carries, when it carries one
};

// An order request that times out or loses its connection after it went out may still have
// been executed by the server; it must not read as a plain failure.
bool isStateUnknown(QNetworkReply::NetworkError error, int httpStatus);

// "Order state unknown — check the Trade tab".
QString stateUnknownText();

// Reads a finished reply of a place, modify, close or cancel request (its body is consumed).
// Failures carry the answer's "message", else the reply's error text; an unknown state (also a
// success status whose body is not a JSON object) carries stateUnknownText(). The caller still
// releases the reply.
Result readReply(QNetworkReply *reply);

// Reads a finished reply of a place request as readReply does; a success answer must also
// name the placed trade (its "id", a non-empty string), else the state is unknown.
Result readPlacementReply(QNetworkReply *reply);

} // namespace OrderRequests
