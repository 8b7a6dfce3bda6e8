#include "net/outagetracker.h"

#include <QElapsedTimer>

#include <memory>

OutageTracker::OutageTracker()
{
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_clock = [monotonic] { return monotonic->elapsed(); };
}

void OutageTracker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void OutageTracker::disconnected(const QString &accountId, const TradeChanges::Lists &shown)
{
    // A retry that fails again is the same outage, counted from its start.
    if (m_down)
        return;
    m_down = true;
    m_reportDue = false;
    m_lostAt = m_clock();
    m_accountId = accountId;
    m_shown = shown;
}

void OutageTracker::connected()
{
    if (!m_down)
        return;
    m_down = false;
    m_reportDue = !m_accountId.isEmpty() && m_clock() - m_lostAt > minimumOutageMs;
}

std::optional<QList<TradeChanges::Change>>
OutageTracker::listsLoaded(const QString &accountId, const TradeChanges::Lists &lists,
                           const QList<TradeRecord> &history)
{
    if (!m_reportDue || m_down)
        return std::nullopt;
    m_reportDue = false;
    if (accountId != m_accountId)
        return std::nullopt;
    return TradeChanges::compare(m_shown, lists, history);
}
