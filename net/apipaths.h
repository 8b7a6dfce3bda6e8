#pragma once

#include <QString>

// Every REST path the terminal calls, ready to append to the server address. Ids and symbol
// names are percent-encoded, so a value from the server can never change the path or add
// query items.
namespace ApiPaths {

QString publicSettings();
QString login();
QString accounts();
QString openTrades(const QString &accountId);
QString pendingTrades(const QString &accountId);
QString tradeHistory(const QString &accountId);
QString placeOrder();
QString closeTrade(const QString &tradeId);
QString cancelOrder(const QString &tradeId);
QString modifyTrade(const QString &tradeId);
QString upcomingNews();
QString candles(const QString &symbol, const QString &timeframe);
// The candles that start before `to` (ms since the epoch): a page of older history.
QString candlesBefore(const QString &symbol, const QString &timeframe, qint64 to);
// "&accountId=" follows only when an account is active (accountId non-empty).
QString drawings(const QString &symbol, const QString &accountId);
QString createDrawing();
QString deleteDrawing(const QString &drawingId);

// A value encoded for a path segment or a query value.
QString encoded(const QString &value);

} // namespace ApiPaths
