#include "updates/updateschedule.h"

#include "base/settingsstore.h"

UpdateSchedule::UpdateSchedule(SettingsStore &store, Clock clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &UpdateSchedule::checkIfDue);
}

qint64 UpdateSchedule::msUntilDue() const
{
    const QDateTime last = m_store.lastUpdateCheck();
    const QDateTime now = m_clock();
    // A time in the future means the clock was set back: it says nothing about the last check.
    if (!last.isValid() || last > now)
        return 0;
    return std::max<qint64>(0, kIntervalMs - last.msecsTo(now));
}

void UpdateSchedule::start()
{
    m_started = true;
    checkIfDue();
}

void UpdateSchedule::stop()
{
    m_started = false;
    m_timer.stop();
}

void UpdateSchedule::recordCheck()
{
    m_store.setLastUpdateCheck(m_clock());
    if (m_started)
        arm();
}

void UpdateSchedule::checkIfDue()
{
    if (!m_started)
        return;
    if (msUntilDue() == 0) {
        // Until recordCheck() the check is in flight; ask again a wake period later, which
        // also retries a check that never reported back.
        m_timer.start(kWakeMs);
        emit due();
        return;
    }
    arm();
}

void UpdateSchedule::arm()
{
    m_timer.start(int(std::clamp<qint64>(msUntilDue(), 1000, kWakeMs)));
}
