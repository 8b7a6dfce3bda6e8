// The terminal's side against an expert process that breaks the rules (a stand-in program,
// rogueexpert.cpp): a frame of impossible length, an unknown message, a text running past its
// frame, an answer to nothing, a protocol of another version, a thousand orders at once and
// output without end. Each ends that process with one line, and no more gets through than the
// limits allow.

#include "experts/expertprocess.h"

#include "expertrig.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTest>

class TestExpertRogue : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void initTestCase()
    {
        const QString rogue = qEnvironmentVariable("KORVANE_ROGUE_EXPERT");
        QVERIFY(!rogue.isEmpty());
        ExpertProcess::setProgram(rogue);
    }

    void brokenRulesEndTheProcess_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("loadError"); // when it breaks a rule before loading
        QTest::addColumn<QString>("line");      // when after
        const QString violation =
            QStringLiteral("the expert process sent a message it must not send");
        QTest::newRow("protocol of another version")
            << "wrong version"
            << "the expert process does not match this terminal" << QString();
        QTest::newRow("frame of impossible length") << "endless length" << violation << QString();
        QTest::newRow("unknown message") << "unknown message" << violation << QString();
        QTest::newRow("text past its frame")
            << "text past its frame" << QString() << u"Stopped — " + violation;
        QTest::newRow("answer to nothing")
            << "idle for nothing" << QString() << u"Stopped — " + violation;
        QTest::newRow("output without end")
            << "output flood" << QString() << "Stopped — too much output from the expert process";
    }
    void brokenRulesEndTheProcess()
    {
        QFETCH(QString, command);
        QFETCH(QString, loadError);
        QFETCH(QString, line);
        ExpertRig rig(command);
        QElapsedTimer clock;
        clock.start();
        const bool loaded = rig.start();
        QCOMPARE(loaded, loadError.isEmpty());
        if (!loaded)
            QCOMPARE(rig.error, loadError);
        QVERIFY(rig.waitFinished());
        if (!line.isEmpty())
            QCOMPARE(rig.lines.filter(QStringLiteral("Stopped")), QStringList{line});
        // A flood shows at most its second's worth of lines, each cut.
        QVERIFY(rig.lines.size() <= 52);
        for (const QString &l : std::as_const(rig.lines))
            QVERIFY(l.size() <= 1000);
        QVERIFY(clock.elapsed() < 15000);
    }

    // However many orders come, the order limit passes ten and stops the expert.
    void orderFloodIsHeldToTheLimit()
    {
        ExpertRig rig(QStringLiteral("order flood"));
        QVERIFY(rig.start());
        QVERIFY(rig.waitFinished(20000));
        QCOMPARE(rig.orders.size(), 10);
        QCOMPARE(rig.lines, QStringList{});
        QCOMPARE(rig.stopped, 1);
    }
};

QTEST_GUILESS_MAIN(TestExpertRogue)
#include "test_expertrogue.moc"
