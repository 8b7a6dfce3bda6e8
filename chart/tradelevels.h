#pragma once

#include "chart/tradelevel.h"
#include "net/traderecord.h"

#include <QList>
#include <QString>

// The lines of the account's trading on one symbol: per open position its entry, then its
// stop-loss and take-profit when set; per pending order its trigger price.
QList<TradeLevel> tradeLevels(const QString &symbol, const QList<TradeRecord> &open,
                              const QList<TradeRecord> &pending);
