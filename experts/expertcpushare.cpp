#include "experts/expertcpushare.h"

void ExpertCpuShare::sample(qint64 nowMs, qint64 cpuMs)
{
    m_samples.emplace_back(nowMs, cpuMs);
    // Keep the newest sample at least a window old as the base.
    while (m_samples.size() > 2 && nowMs - m_samples[1].first >= windowMs)
        m_samples.pop_front();
}

bool ExpertCpuShare::exceeds(int percent) const
{
    if (m_samples.size() < 2)
        return false;
    const auto &[since, cpuThen] = m_samples.front();
    const auto &[now, cpuNow] = m_samples.back();
    const qint64 span = now - since;
    return span >= minimumMs && (cpuNow - cpuThen) * 100 > span * percent;
}
