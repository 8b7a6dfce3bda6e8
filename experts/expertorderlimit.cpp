#include "experts/expertorderlimit.h"

void ExpertOrderLimit::set(int count, qint64 windowMs)
{
    m_count = count;
    m_windowMs = windowMs;
}

bool ExpertOrderLimit::admit(qint64 nowMs)
{
    if (m_reached)
        return false;
    if (m_count <= 0)
        return true;
    while (!m_times.empty() && nowMs - m_times.front() >= m_windowMs)
        m_times.pop_front();
    if (static_cast<qint64>(m_times.size()) >= m_count) {
        m_reached = true;
        return false;
    }
    m_times.push_back(nowMs);
    return true;
}
