#pragma once

#include "chart/tradelevel.h"
#include "net/traderecord.h"

#include <QList>
#include <QString>

// The lines of the account's trading on one symbol: per open position its entry, then its
// stop-loss and take-profit when set; per pending order its trigger price, then its stop-loss
// and take-profit when set.
QList<TradeLevel> tradeLevels(const QString &symbol, const QList<TradeRecord> &open,
                              const QList<TradeRecord> &pending);

// A position's floating profit as its entry line shows it: "+12.50 USD", "-3.20 USD".
QString profitNote(double profit, const QString &currency);
