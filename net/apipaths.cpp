#include "net/apipaths.h"

#include <QUrl>

namespace ApiPaths {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString publicSettings()
{
    return QStringLiteral("/api/settings/public");
}
QString login()
{
    return QStringLiteral("/api/auth/login");
}
QString accounts()
{
    return QStringLiteral("/api/accounts");
}

QString openTrades(const QString &accountId)
{
    return u"/api/trades/open?accountId=" + encoded(accountId);
}

QString pendingTrades(const QString &accountId)
{
    return u"/api/trades/pending?accountId=" + encoded(accountId);
}

QString tradeHistory(const QString &accountId)
{
    return u"/api/trades/history?accountId=" + encoded(accountId);
}

QString placeOrder()
{
    return QStringLiteral("/api/trades/place");
}

QString closeTrade(const QString &tradeId)
{
    return u"/api/trades/close/" + encoded(tradeId);
}

QString cancelOrder(const QString &tradeId)
{
    return u"/api/trades/cancel/" + encoded(tradeId);
}

QString modifyTrade(const QString &tradeId)
{
    return u"/api/trades/modify/" + encoded(tradeId);
}

QString upcomingNews()
{
    return QStringLiteral("/api/news/upcoming");
}

QString candles(const QString &symbol, const QString &timeframe)
{
    return QStringLiteral("/api/candles?symbol=%1&timeframe=%2")
        .arg(encoded(symbol), encoded(timeframe));
}

QString candlesBefore(const QString &symbol, const QString &timeframe, qint64 to)
{
    return candles(symbol, timeframe) + u"&to=" + QString::number(to);
}

QString drawings(const QString &symbol, const QString &accountId)
{
    QString path = u"/api/drawings?symbol=" + encoded(symbol);
    if (!accountId.isEmpty())
        path += u"&accountId=" + encoded(accountId);
    return path;
}

QString createDrawing()
{
    return QStringLiteral("/api/drawings");
}

QString deleteDrawing(const QString &drawingId)
{
    return u"/api/drawings/" + encoded(drawingId);
}

} // namespace ApiPaths
