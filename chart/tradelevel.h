#pragma once

#include "trading/tradelevelkind.h"

#include <QColor>
#include <QString>

// A horizontal line of the account's own trading on the chart's symbol: an entry, a stop-loss,
// a take-profit or a pending order's trigger price.
struct TradeLevel
{
    QString tradeId;
    TradeLevelKind kind;
    double price = 0;
    QString label;
    QColor color;
    Qt::PenStyle style = Qt::SolidLine;
    bool draggable = false;
    bool operator==(const TradeLevel &) const = default;
};
