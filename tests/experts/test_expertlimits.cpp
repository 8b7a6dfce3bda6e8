// The limits of an expert process, against the hostile experts that once took the terminal
// down: memory kept between ticks, handlers that each stay just under their budget, a crash in
// native code, a process that stops answering. Each ends
// only its own process with one line naming the cause, while a second expert keeps getting its
// prices.

#include "experts/expertprocess.h"

#include "expertrig.h"
#include "experts/expertusage.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

// A second expert beside the hostile one: it answers every price with its bid.
class Bystander
{
public:
    Bystander()
        : rig(QStringLiteral("function OnTick() { Print(Bid); }"), ExpertRig::limits(),
              QStringLiteral("Bystander.js"))
    {
    }
    bool start() { return rig.start(); }
    // A price reaches its OnTick and comes back within timeoutMs.
    bool answers(int timeoutMs)
    {
        const QString bid = QString::number(++m_price);
        rig.tick(m_price);
        return rig.waitLine(bid, timeoutMs);
    }

    ExpertRig rig;

private:
    double m_price = 100;
};

} // namespace

class TestExpertLimits : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void hostileExpertsEndAlone_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("memoryMb");
        QTest::addColumn<int>("cpuPercent");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("ticksPerSecond");
        QTest::addColumn<QString>("line");
        QTest::newRow("80 MB kept per tick")
            << "var keep = [];\nfunction OnTick() { var a = new Array(10 * 1024 * 1024);\n"
               "  for (var i = 0; i < a.length; i += 512) a[i] = i; keep.push(a.fill(1.5)); }"
            << 384 << 100 << 5000 << 20 << "Stopped — memory limit 384 MB";
        QTest::newRow("990 ms handlers at 4 ticks per second")
            << "function OnTick() { var t = Date.now(); while (Date.now() - t < 990) {} }" << 512
            << 50 << 1000 << 4 << "Stopped — CPU limit 50 %";
        QTest::newRow("deeply nested array printed")
            << "var o = [];\nfor (var i = 0; i < 1e6; ++i) o = [o];\n"
               "function OnTick() { Print(o); }"
            << 1024 << 100 << 5000 << 4 << "Stopped — crashed (SIGSEGV)";
    }
    void hostileExpertsEndAlone()
    {
        QFETCH(QString, source);
        QFETCH(int, memoryMb);
        QFETCH(int, cpuPercent);
        QFETCH(int, budgetMs);
        QFETCH(int, ticksPerSecond);
        QFETCH(QString, line);
        Bystander bystander;
        QVERIFY(bystander.start());
        ExpertProcess::Limits limits = ExpertRig::limits(budgetMs);
        limits.memoryLimitMb = memoryMb;
        limits.cpuSharePercent = cpuPercent;
        ExpertRig hostile(source, limits, QStringLiteral("Hostile.js"));
        QVERIFY2(hostile.start(), qPrintable(hostile.error));

        QElapsedTimer clock;
        clock.start();
        double price = 1;
        while (hostile.finished == 0 && clock.elapsed() < 60000) {
            hostile.tick(price += 0.001);
            QVERIFY(bystander.answers(5000));
            QTest::qWait(1000 / ticksPerSecond);
        }
        QVERIFY2(hostile.finished == 1, qPrintable(hostile.lines.join(u'\n')));
        QCOMPARE(hostile.lines.filter(QStringLiteral("Stopped")), QStringList{line});
        QCOMPARE(hostile.stopped, 1);
        QVERIFY(!hostile.process->isRunning());
        // The other expert never noticed.
        QVERIFY(bystander.rig.process->isRunning());
        QVERIFY(bystander.answers(5000));
        QCOMPARE(bystander.rig.lines.filter(QStringLiteral("Stopped")), QStringList{});
    }

    // A process that no longer answers at all (here: stopped by a signal) is ended too.
    void silentProcessIsEnded()
    {
        ExpertRig rig(QStringLiteral("function OnTick() { Print('tick'); }"),
                      ExpertRig::limits(200));
        QVERIFY(rig.start());
        QVERIFY(::kill(pid_t(rig.process->processId()), SIGSTOP) == 0);
        rig.tick(1.1);
        QVERIFY(rig.waitFinished(20000));
        QCOMPARE(rig.lines.last(),
                 QStringLiteral("Stopped — not responding (no answer within 4 s)"));
    }

    void residentSizeAtRest()
    {
        QFile example(QStringLiteral(":/examples/MA_Cross.js"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        ExpertRig rig(QString::fromUtf8(example.readAll()), ExpertRig::limits(),
                      QStringLiteral("MA_Cross.js"), 10000);
        QVERIFY(rig.start());
        const std::optional<ExpertUsage> usage = ExpertUsage::read(rig.process->processId());
        QVERIFY(usage);
        qInfo("expert process at rest: %lld MB resident, %lld MB address space",
              usage->residentBytes >> 20, usage->addressBytes >> 20);
        QVERIFY(usage->residentBytes < 256ll << 20);
    }
};

QTEST_GUILESS_MAIN(TestExpertLimits)
#include "test_expertlimits.moc"
