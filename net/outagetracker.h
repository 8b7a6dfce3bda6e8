#pragma once

#include "net/tradechanges.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Remembers what was on screen when the feed was lost and, once it is back after more than
// minimumOutageMs and the lists have been loaded again, hands out what changed meanwhile. A
// short blip is not worth a report (the lists are reloaded anyway); an account switched during
// the outage has nothing to compare with.
class OutageTracker final
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr qint64 minimumOutageMs = 5000;

    OutageTracker();

    void setClock(Clock clock);

    // The feed was lost while these lists of the account were shown.
    void disconnected(const QString &accountId, const TradeChanges::Lists &shown);
    // The feed is back. A report is due when the outage lasted longer than minimumOutageMs.
    void connected();
    bool reportDue() const { return m_reportDue; }

    // The lists loaded after the return. When a report is due for this account: the changes
    // (possibly none), once; otherwise nothing.
    std::optional<QList<TradeChanges::Change>> listsLoaded(const QString &accountId,
                                                           const TradeChanges::Lists &lists,
                                                           const QList<TradeRecord> &history);

private:
    Clock m_clock;
    bool m_down = false;
    bool m_reportDue = false;
    qint64 m_lostAt = 0;
    QString m_accountId;
    TradeChanges::Lists m_shown;
};
