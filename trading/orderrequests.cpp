#include "trading/orderrequests.h"

#include "net/apiclient.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>

namespace OrderRequests {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OrderRequests", text);
}

void addWhenPositive(QJsonObject &body, QLatin1String key, double value)
{
    if (value > 0)
        body.insert(key, value);
}

} // namespace

QString orderKindText(Kind kind, const QString &side)
{
    switch (kind) {
    case Kind::Market:
        return QStringLiteral("MARKET");
    case Kind::Limit:
        return side + u"_LIMIT";
    case Kind::Stop:
        return side + u"_STOP";
    }
    return QStringLiteral("MARKET");
}

QString placementError(const Placement &placement)
{
    if (placement.kind != Kind::Market && !(placement.pendingPrice > 0))
        return tr("Please enter a valid trigger price.");
    return QString();
}

QJsonObject placementBody(const Placement &placement)
{
    QJsonObject body{
        {QStringLiteral("symbol"), placement.symbol},
        {QStringLiteral("lotSize"), placement.lotSize},
        {QStringLiteral("accountId"), placement.accountId},
        {QStringLiteral("orderKind"), orderKindText(placement.kind, placement.side)},
    };
    if (placement.kind == Kind::Market)
        body.insert(QLatin1String("type"), placement.side);
    else
        body.insert(QLatin1String("pendingPrice"), placement.pendingPrice);
    addWhenPositive(body, QLatin1String("stopLoss"), placement.stopLoss);
    addWhenPositive(body, QLatin1String("takeProfit"), placement.takeProfit);
    const QString comment = placement.comment.trimmed();
    if (!comment.isEmpty())
        body.insert(QLatin1String("comment"), comment);
    return body;
}

QJsonObject quickTradeBody(const QString &accountId, const QString &symbol, const QString &side,
                           double lots)
{
    Placement placement;
    placement.accountId = accountId;
    placement.symbol = symbol;
    placement.side = side;
    placement.lotSize = lots;
    return placementBody(placement);
}

double fieldNumber(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // "inf" and "nan" parse, but no price field may carry them to the server.
    return ok && std::isfinite(number) ? number : 0;
}

QJsonObject modificationBody(const QString &stopLossText, const QString &takeProfitText,
                             const QString &pendingPriceText, bool pending)
{
    QJsonObject body;
    const auto addWhenFilled = [&body](QLatin1String key, const QString &text) {
        if (!text.trimmed().isEmpty())
            body.insert(key, fieldNumber(text));
    };
    addWhenFilled(QLatin1String("stopLoss"), stopLossText);
    addWhenFilled(QLatin1String("takeProfit"), takeProfitText);
    if (pending)
        addWhenFilled(QLatin1String("pendingPrice"), pendingPriceText);
    return body;
}

QJsonObject levelModificationBody(const TradeRecord &trade, const QString &kind, double price)
{
    QJsonObject body;
    addWhenPositive(body, QLatin1String("stopLoss"), trade.stopLoss);
    addWhenPositive(body, QLatin1String("takeProfit"), trade.takeProfit);
    if (trade.isPending())
        body.insert(QLatin1String("pendingPrice"), trade.pendingPrice);
    if (kind == u"SL")
        body.insert(QLatin1String("stopLoss"), price);
    else if (kind == u"TP")
        body.insert(QLatin1String("takeProfit"), price);
    else
        body.insert(QLatin1String("pendingPrice"), price);
    return body;
}

bool isStateUnknown(QNetworkReply::NetworkError error, int httpStatus)
{
    // An error status means the server answered and refused: its state is known.
    if (httpStatus >= 400)
        return false;
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        // Refused connections, unknown hosts, failed handshakes and the like never delivered
        // the request.
        return false;
    }
}

QString stateUnknownText()
{
    return tr("Order state unknown — check the Trade tab");
}

namespace {

Result read(QNetworkReply *reply, bool placement)
{
    const QByteArray body = reply->readAll();
    if (reply->error() == QNetworkReply::NoError) {
        // The server answers every order request with a JSON object. Anything else under a
        // success status (a proxy's or portal's page) is no proof that the order was carried out.
        const QJsonDocument answer = QJsonDocument::fromJson(body);
        if (!answer.isObject())
            return {Outcome::StateUnknown, stateUnknownText(), QString()};
        // A placed order answers with its trade; "{}" or a bare message names no trade.
        const QString id = answer.object().value(QLatin1String("id")).toString();
        if (placement && id.isEmpty())
            return {Outcome::StateUnknown, stateUnknownText(), QString()};
        return {Outcome::Accepted, QString(), id};
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isStateUnknown(reply->error(), status))
        return {Outcome::StateUnknown, stateUnknownText(), QString()};
    return {Outcome::Failed, ApiClient::errorText(reply, body), QString()};
}

} // namespace

Result readReply(QNetworkReply *reply)
{
    return read(reply, false);
}

Result readPlacementReply(QNetworkReply *reply)
{
    return read(reply, true);
}

} // namespace OrderRequests
