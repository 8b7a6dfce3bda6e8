#include "experts/expertlinelimiter.h"

bool ExpertLineLimiter::admit(qint64 nowMs)
{
    if (!m_started || nowMs - m_start >= secondMs) {
        m_started = true;
        m_start = nowMs;
        m_passed = 0;
    }
    if (m_passed < m_rate) {
        ++m_passed;
        return true;
    }
    ++m_dropped;
    return false;
}

qint64 ExpertLineLimiter::takeDropped(qint64 nowMs)
{
    if (m_dropped == 0 || (m_started && nowMs - m_start < secondMs))
        return 0;
    return std::exchange(m_dropped, 0);
}
