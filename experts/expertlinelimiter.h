#pragma once

#include <QtGlobal>

#include <utility>

// At most a number of an expert's lines per second: the first `rate` lines of each second pass,
// the rest are only counted. A second starts with the first line after the one before ended.
class ExpertLineLimiter final
{
public:
    explicit ExpertLineLimiter(int perSecond = 50) : m_rate(qMax(1, perSecond)) {}

    int rate() const { return m_rate; }
    void setRate(int perSecond) { m_rate = qMax(1, perSecond); }

    // Whether a line at nowMs passes; a line that does not is counted as dropped.
    bool admit(qint64 nowMs);
    // Lines left out elsewhere (by the expert process itself) that count as dropped here.
    void addDropped(qint64 count) { m_dropped += qMax<qint64>(count, 0); }
    // The lines dropped so far, once the second they were dropped in has ended by nowMs; then
    // the count starts again. 0 while that second lasts or when nothing was dropped.
    qint64 takeDropped(qint64 nowMs);
    // The lines dropped so far, whether or not their second has ended; the count starts again.
    qint64 takeAllDropped() { return std::exchange(m_dropped, 0); }

private:
    static constexpr qint64 secondMs = 1000;

    int m_rate;
    qint64 m_start = 0;
    int m_passed = 0;
    bool m_started = false;
    qint64 m_dropped = 0;
};
