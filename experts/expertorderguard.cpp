#include "experts/expertorderguard.h"

#include <algorithm>

void ExpertOrderGuard::orderSent()
{
    ++m_inFlight;
}

void ExpertOrderGuard::orderAnswered(bool accepted, qint64 nowMs)
{
    if (m_inFlight == 0)
        return;
    --m_inFlight;
    if (accepted)
        m_awaiting.push_back(
            Awaiting{QSet<QString>(m_known.cbegin(), m_known.cend()), nowMs + awaitMs});
}

void ExpertOrderGuard::tradesShown(const QStringList &openIds, qint64 nowMs)
{
    QSet<QString> taken;
    for (auto it = m_awaiting.begin(); it != m_awaiting.end();) {
        bool shown = false;
        for (const QString &id : openIds) {
            if (!it->known.contains(id) && !taken.contains(id)) {
                taken.insert(id);
                shown = true;
                break;
            }
        }
        if (shown || it->until <= nowMs)
            it = m_awaiting.erase(it);
        else
            ++it;
    }
    m_known = openIds;
}

int ExpertOrderGuard::count(qint64 nowMs) const
{
    const auto waiting = std::count_if(m_awaiting.cbegin(), m_awaiting.cend(),
                                       [nowMs](const Awaiting &a) { return a.until > nowMs; });
    return m_inFlight + static_cast<int>(waiting);
}

void ExpertOrderGuard::clear()
{
    m_inFlight = 0;
    m_awaiting.clear();
}
