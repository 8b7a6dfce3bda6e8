#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long the event loop went without running a timer that asks to run every few
// milliseconds: the longest stall of the thread it lives on, while it measures.
class StallMeter final : public QObject
{
public:
    static constexpr int intervalMs = 5;

    StallMeter();
    void start();
    void stop() { m_timer.stop(); }
    // The longest gap between two runs beyond the interval, in ms.
    qint64 longestStallMs() const { return m_longest; }
    qint64 ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_ticks = 0;
};
