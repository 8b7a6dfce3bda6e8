// The daily schedule of the automatic update check, on a clock the test moves.
#include "base/settingsstore.h"
#include "testenv.h"
#include "updates/updateschedule.h"

#include <QSignalSpy>
#include <QTest>

class TestUpdateSchedule : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dueAtStart_data();
    void dueAtStart();
    void oncePerDayAcrossRestarts();
    void unreadableStoredTime();

private:
    QDateTime now() const { return m_now; }
    UpdateSchedule::Clock clock()
    {
        return [this] { return m_now; };
    }

    TestEnv m_env;
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
};

void TestUpdateSchedule::init()
{
    m_now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    SettingsStore::instance().settings().remove(QStringLiteral("updates/lastCheck"));
}

void TestUpdateSchedule::dueAtStart_data()
{
    QTest::addColumn<qint64>("lastCheckAgoMs"); // -1: never checked
    QTest::addColumn<bool>("due");
    QTest::addColumn<qint64>("untilDueMs");
    const qint64 hour = qint64{3600} * 1000;
    QTest::newRow("never checked") << qint64(-1) << true << qint64(0);
    QTest::newRow("a day and a minute ago") << 24 * hour + 60000 << true << qint64(0);
    QTest::newRow("exactly a day ago") << 24 * hour << true << qint64(0);
    QTest::newRow("two hours ago") << 2 * hour << false << 22 * hour;
    QTest::newRow("just now") << qint64(0) << false << 24 * hour;
    // The clock was set back: the stored time says nothing.
    QTest::newRow("in the future") << -5 * hour << true << qint64(0);
}

void TestUpdateSchedule::dueAtStart()
{
    QFETCH(qint64, lastCheckAgoMs);
    QFETCH(bool, due);
    QFETCH(qint64, untilDueMs);
    SettingsStore &store = SettingsStore::instance();
    if (lastCheckAgoMs != -1)
        store.setLastUpdateCheck(m_now.addMSecs(-lastCheckAgoMs));
    UpdateSchedule schedule(store, clock());
    QSignalSpy spy(&schedule, &UpdateSchedule::due);
    QCOMPARE(schedule.msUntilDue(), untilDueMs);
    schedule.start();
    QCOMPARE(spy.size(), due ? 1 : 0);
    // The wall clock is asked again within the hour in any case.
    QVERIFY(schedule.msUntilWake() > 0);
    QVERIFY(schedule.msUntilWake() <= UpdateSchedule::kWakeMs);
    if (!due)
        QCOMPARE(schedule.msUntilWake(),
                 int(std::min<qint64>(untilDueMs, UpdateSchedule::kWakeMs)));
}

void TestUpdateSchedule::oncePerDayAcrossRestarts()
{
    SettingsStore &store = SettingsStore::instance();
    {
        UpdateSchedule schedule(store, clock());
        QSignalSpy spy(&schedule, &UpdateSchedule::due);
        schedule.start();
        QCOMPARE(spy.size(), 1);
        schedule.recordCheck();
        QCOMPARE(store.lastUpdateCheck(), m_now);

        // The hourly wake-ups of the day find nothing due.
        for (int hour = 1; hour < 24; ++hour) {
            m_now = m_now.addSecs(3600);
            schedule.checkIfDue();
        }
        QCOMPARE(spy.size(), 1);
        m_now = m_now.addSecs(3600);
        schedule.checkIfDue();
        QCOMPARE(spy.size(), 2);
        // Due until the check is recorded: a wake-up asks again, which retries a check that
        // never reported back (the updater ignores it while its check runs).
        schedule.checkIfDue();
        QCOMPARE(spy.size(), 3);
        schedule.recordCheck();
        schedule.checkIfDue();
        QCOMPARE(spy.size(), 3);
    }

    // A restart an hour later remembers the check.
    m_now = m_now.addSecs(3600);
    store.settings().sync();
    SettingsStore reopened;
    UpdateSchedule schedule(reopened, clock());
    QSignalSpy spy(&schedule, &UpdateSchedule::due);
    schedule.start();
    QCOMPARE(spy.size(), 0);
    QCOMPARE(schedule.msUntilDue(), qint64(23) * 3600 * 1000);
    // A stopped schedule asks for nothing.
    schedule.stop();
    m_now = m_now.addDays(2);
    schedule.checkIfDue();
    QCOMPARE(spy.size(), 0);
    QCOMPARE(schedule.msUntilWake(), -1);
}

void TestUpdateSchedule::unreadableStoredTime()
{
    SettingsStore &store = SettingsStore::instance();
    store.settings().setValue(QStringLiteral("updates/lastCheck"), QStringLiteral("yesterday"));
    UpdateSchedule schedule(store, clock());
    QSignalSpy spy(&schedule, &UpdateSchedule::due);
    schedule.start();
    QCOMPARE(spy.size(), 1);
    schedule.recordCheck();
    QCOMPARE(store.settings().value(QStringLiteral("updates/lastCheck")).toString(),
             QStringLiteral("2026-03-02T09:00:00.000Z"));
}

QTEST_GUILESS_MAIN(TestUpdateSchedule)
#include "test_updateschedule.moc"
