#pragma once

#include "net/traderecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What happened to an account's trades between two loads of its lists: positions closed,
// pending orders filled or cancelled, stops and targets moved. The terminal compares what it
// showed before a feed outage with what it loads after it, so that nothing the server did in
// the meantime goes unnoticed.
class TradeChanges final
{
public:
    struct Lists
    {
        QList<TradeRecord> open;
        QList<TradeRecord> pending;
    };

    struct Change
    {
        enum class Kind
        {
            PositionClosed,
            OrderFilled,
            OrderCancelled,
            StopLossChanged,
            TakeProfitChanged,
        };
        Kind kind = Kind::PositionClosed;
        TradeRecord trade;            // the record as it was shown before
        std::optional<double> profit; // realised profit of a closed position, when the history
                                      // lists it
        QString reason;               // the history's "closeReason", may be empty
        double from = 0;              // old and new level of a stop or target change; 0 = none
        double to = 0;
    };

    // Changes from `before` to `after`; `history` is the closed-trades list loaded after, where
    // closed positions find their profit. In the order of the lists shown before.
    static QList<Change> compare(const Lists &before, const Lists &after,
                                 const QList<TradeRecord> &history);

    // One Journal line for a change, prices with the symbol's digits (5 when missing).
    static QString journalLine(const Change &change, const QHash<QString, int> &digits);

    // "While disconnected: 2 positions closed, 1 order filled"; empty without changes.
    static QString summary(const QList<Change> &changes);
};
