#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class SettingsStore;

// When the automatic update check is due: once a day, counted from the last check remembered
// in the settings, so restarts do not check more often. The wall clock is asked again at least
// every hour, so a computer that slept past the day still checks soon after it wakes.
class UpdateSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateSchedule)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kIntervalMs = 24LL * 3600 * 1000;
    static constexpr int kWakeMs = 3600 * 1000;

    // clock: the current time (tests pass their own); empty means the system clock.
    explicit UpdateSchedule(SettingsStore &store, Clock clock = {}, QObject *parent = nullptr);

    // Starts the schedule: due() at once when a day has passed since the last check (or none
    // is remembered, or it lies in the future), else when it has.
    void start();
    void stop();
    // Remembers that the check ran now; the next one is a day later.
    void recordCheck();
    // Emits due() when the day has passed, else waits on.
    void checkIfDue();

    // Milliseconds until the check is due (0 when due now).
    qint64 msUntilDue() const;
    // The timer's next wake-up in milliseconds, -1 when stopped.
    int msUntilWake() const { return m_timer.isActive() ? m_timer.interval() : -1; }

signals:
    void due();

private:
    void arm();

    SettingsStore &m_store;
    Clock m_clock;
    QTimer m_timer;
    bool m_started = false;
};
