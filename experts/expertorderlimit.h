#pragma once

#include <QtGlobal>

#include <deque>

// At most `count` trading requests of one expert within a sliding window of windowMs. The
// first request over the limit is refused and the limit counts as reached from then on, so
// that no later request of that expert passes either. A count of 0 or less means no limit.
class ExpertOrderLimit final
{
public:
    void set(int count, qint64 windowMs);
    int count() const { return m_count; }
    qint64 windowMs() const { return m_windowMs; }

    // Whether one more request at nowMs passes.
    bool admit(qint64 nowMs);
    bool isReached() const { return m_reached; }

private:
    int m_count = 0;
    qint64 m_windowMs = 0;
    std::deque<qint64> m_times;
    bool m_reached = false;
};
