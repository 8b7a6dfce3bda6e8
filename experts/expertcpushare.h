#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

// A process's share of one processor per wall-clock second, over the last windowMs: from
// samples of its processor time so far. Until minimumMs are covered it exceeds nothing, so a
// busy start is not taken for a runaway.
class ExpertCpuShare final
{
public:
    static constexpr qint64 windowMs = 3000;
    static constexpr qint64 minimumMs = 1000;

    void sample(qint64 nowMs, qint64 cpuMs);
    // More than percent of one processor over the window up to the last sample.
    bool exceeds(int percent) const;

private:
    std::deque<std::pair<qint64, qint64>> m_samples; // (ms, processor ms)
};
