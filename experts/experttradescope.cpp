#include "experts/experttradescope.h"

void ExpertTradeScope::orderOpened(const QString &tradeId)
{
    if (!tradeId.isEmpty())
        m_opened.insert(tradeId);
}

void ExpertTradeScope::positionsShown(const QList<TradeRecord> &open)
{
    m_open = open;
    QSet<QString> shown;
    for (const TradeRecord &position : open)
        shown.insert(position.id);
    // An id the lists have shown and no longer show is closed for good. One not shown yet may
    // belong to an order whose list is still on its way.
    for (auto it = m_opened.begin(); it != m_opened.end();) {
        if (shown.contains(*it)) {
            m_seen.insert(*it);
            ++it;
        } else if (m_seen.contains(*it)) {
            m_seen.remove(*it);
            it = m_opened.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_closing.begin(); it != m_closing.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = m_closing.erase(it);
    }
}

bool ExpertTradeScope::owns(const TradeRecord &position) const
{
    if (position.id.isEmpty())
        return false;
    return m_opened.contains(position.id) || (!m_tag.isEmpty() && position.comment == m_tag);
}

QList<TradeRecord> ExpertTradeScope::takeClosable(qint64 nowMs)
{
    QList<TradeRecord> closable;
    for (const TradeRecord &position : std::as_const(m_open)) {
        if (!owns(position))
            continue;
        const auto closing = m_closing.constFind(position.id);
        if (closing != m_closing.cend() && nowMs - *closing < awaitMs)
            continue;
        m_closing.insert(position.id, nowMs);
        closable.append(position);
    }
    return closable;
}

void ExpertTradeScope::closeAnswered(const QString &tradeId, bool closed)
{
    // A closed position stays under way until the list no longer shows it, so that a
    // close-all before the next list does not ask for it again.
    if (!closed)
        m_closing.remove(tradeId);
}
