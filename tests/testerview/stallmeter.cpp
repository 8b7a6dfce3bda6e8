/*
 * Measures how late a 5 ms timer fires on its thread, keeping the worst delay; start() clears the
 * figures before each new measurement.
 */
#include "stallmeter.h"

#include <algorithm>

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last - intervalMs);
        m_last = now;
        ++m_ticks;
    });
}

void StallMeter::start()
{
    m_longest = 0;
    m_ticks = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
}
