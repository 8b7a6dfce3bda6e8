#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The orders of one chart's expert that the chart's trade list does not show yet. The examples
// decide from the open-position count on every tick, and that count only moves when the order
// has been answered and the trade list reloaded; counting these orders as positions keeps a
// signal that stays true for the whole bar from sending one order per tick.
//
// An order counts from the moment it is sent until it fails, or until a trade list of the
// chart's symbol shows a position that was not there when the order was answered. A position
// closed again before any list showed it stops counting after awaitMs.
class ExpertOrderGuard final
{
public:
    static constexpr qint64 awaitMs = 15000;

    void orderSent();
    // accepted false: refused, failed or never sent.
    void orderAnswered(bool accepted, qint64 nowMs);
    // The ids of the open positions on the chart's symbol, from a new trade list.
    void tradesShown(const QStringList &openIds, qint64 nowMs);
    int count(qint64 nowMs) const;
    void clear();

private:
    struct Awaiting
    {
        QSet<QString> known;
        qint64 until = 0;
    };

    int m_inFlight = 0;
    std::vector<Awaiting> m_awaiting;
    QStringList m_known; // the last list's ids; made a set only when an order is accepted
};
