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
    // The trade buys: a stop dragged out of its entry lies below it, a target above.
    bool buy = false;
    // Written at the line's right end: a position's floating profit; empty for none.
    QString note = QString();
    QColor noteColor = QColor();
    // A position's entry or a pending order's trigger price: a stop or a target can be dragged
    // out of it.
    bool isEntry() const { return kind == TradeLevelKind::Entry || kind == TradeLevelKind::Price; }
    bool operator==(const TradeLevel &) const = default;
};
