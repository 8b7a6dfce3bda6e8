/*
 * Runs whole tests through TesterRunner and checks the reports that come back. run() starts a
 * runner of its own, waits for its finished signal and returns the report, so the tests that use
 * it read like plain function calls; the stop test drives the runner itself because it has to step
 * in half way. Scripts are written to disk first, as the settings name the expert by its path.
 * Between them the tests cover repeatability, changed inputs, stopping and errors.
 */
#include "experts/testerreport.h"
#include "tester/testerjson.h"
#include "tester/testerrunner.h"

#include "expertscripts.h"
#include "testenv.h"
#include "testerbars.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// A whole test in an expert process: the example expert, its report, a run stopped half way,
// and the failures a trader can cause.
class TestTesterRunner : public QObject
{
    Q_OBJECT

private:
    TestEnv m_env;
    ExpertScripts m_scripts;

    static QString example()
    {
        QFile file(QStringLiteral(":/examples/MA_Cross.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A deposit of 10000 is fixed here, and the balance check in the example test subtracts the
    // same number.
    TesterSettings settingsFor(const QString &path)
    {
        TesterSettings s;
        s.expertPath = path;
        s.symbol = QStringLiteral("EURUSD");
        s.digits = 5;
        s.timeframe = QStringLiteral("15m");
        s.initialDeposit = 10000;
        s.spreadPoints = 10;
        return s;
    }

    static TesterReport run(const TesterSettings &settings, const QList<Candle> &bars,
                            int timeoutMs = 60000)
    {
        TesterRunner runner;
        TesterReport out;
        bool done = false;
        // The second argument of the signal, the partial flag, is ignored here because the report
        // carries it too.
        QObject::connect(&runner, &TesterRunner::finished, &runner,
                         [&](const TesterReport &report, bool) {
                             out = report;
                             done = true;
                         });
        runner.start(settings, bars);
        // The signal may already have come during start(), in which case there is nothing to wait
        // for. After a timeout the report is returned as it was constructed.
        if (!done)
            (void)QTest::qWaitFor([&done] { return done; }, timeoutMs);
        return out;
    }

private slots:
    void exampleRunsAndRepeatsByteForByte()
    {
        const QString path = m_scripts.write(QStringLiteral("MA_Cross.js"), example());
        const QList<Candle> bars = wavyBars(3000);
        const TesterReport first = run(settingsFor(path), bars);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QVERIFY(!first.partial);
        QCOMPARE(first.barsDone, bars.size());
        // The curve holds one point for each bar.
        QCOMPARE(qsizetype(first.curve.size()), bars.size());
        // Guards the checks below: with no trades the sum would be 0 and would match an unchanged
        // balance.
        QVERIFY(first.figures.trades > 0);
        QCOMPARE(first.figures.trades, int(first.trades.size()));
        QCOMPARE(first.expertName, QStringLiteral("MA_Cross"));
        QVERIFY(first.log.first().endsWith(u"MA_Cross started on EURUSD  (EMA 10/30)"));
        // The account's end is the sum of its trades.
        double sum = 0;
        for (const TesterTrade &t : first.trades)
            sum += t.profit;
        // Both sides are rounded to whole cents, since adding many doubles leaves tiny differences
        // that exact equality would trip over.
        QCOMPARE(std::round((first.finalBalance - 10000) * 100), std::round(sum * 100));

        const TesterReport second = run(settingsFor(path), bars);
        // The bytes are compared first and the objects after, so the stored form and the report in
        // memory both have to repeat.
        QCOMPARE(TesterJson::reportBytes(second), TesterJson::reportBytes(first));
        QVERIFY(second == first);
    }

    void inputsAreOverriddenPerRun()
    {
        const QString path = m_scripts.write(QStringLiteral("MA_Cross.js"), example());
        TesterSettings settings = settingsFor(path);
        settings.inputs = {{QStringLiteral("fast"), 5}, {QStringLiteral("slow"), 50}};
        const TesterReport report = run(settings, wavyBars(500));
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        // The expert logs the periods it works with, so this line shows that the new values
        // reached the running script: 5/50 in place of 10/30.
        QVERIFY(report.log.first().endsWith(u"(EMA 5/50)"));

        // A name the expert does not declare fails the run instead of being ignored, so a misspelt
        // input cannot pass unnoticed.
        settings.inputs = {{QStringLiteral("fastest"), 5}};
        QCOMPARE(run(settings, wavyBars(50)).error,
                 QStringLiteral("The expert declares no input \"fastest\""));
    }

    void stopEndsTheRunWithinATenthOfASecond()
    {
        // Slow on purpose: each price costs about a millisecond, so the run is far from done.
        const QString path = m_scripts.write(
            QStringLiteral("Slow.js"),
            QStringLiteral("function OnTick() { var t = Date.now(); while (Date.now() - t < 1) {} "
                           "if (Positions.count() === 0) Trade.buy(0.1); }"));
        TesterRunner runner;
        QSignalSpy progress(&runner, &TesterRunner::progress);
        QSignalSpy finished(&runner, &TesterRunner::finished);
        // Even at one price a bar, 100000 bars of at least 1 ms take 100 seconds, far beyond the
        // waits in this test.
        runner.start(settingsFor(path), wavyBars(100000));
        // Waiting for the first progress makes sure that stop() meets a run in full swing and that
        // barsDone is above 0.
        QVERIFY(progress.wait(20000));
        QElapsedTimer clock;
        clock.start();
        runner.stop();
        // finished may be emitted inside stop(); wait() would then look for a second signal and
        // time out, so the count is checked first.
        QVERIFY(finished.count() == 1 || finished.wait(1000));
        const qint64 took = clock.elapsed();
        // The wait above allows 1000 ms although the limit is 100, so a slow stop fails here with
        // the measured time.
        QVERIFY2(took < 100, qPrintable(QString::number(took)));
        const auto report = finished.first().at(0).value<TesterReport>();
        QVERIFY(finished.first().at(1).toBool());
        QVERIFY(report.partial);
        QVERIFY(report.barsDone > 0 && report.barsDone < 100000);
        QVERIFY(!runner.isRunning());
    }

    void failuresComeBackAsMessages_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("syntax error")
            << QStringLiteral("function OnTick( {") << QStringLiteral("SyntaxError at line 1");
        // The bare name ten is rejected when the declaration is read, with the message that the
        // parser gives.
        QTest::newRow("bad inputs") << QStringLiteral("var Inputs = { fast: ten };")
                                    << QStringLiteral("Inputs: the value of \"fast\"");
        QTest::newRow("OnInit throws")
            << QStringLiteral("function OnInit() { throw new Error('no'); }")
            << QStringLiteral("OnInit: no");
    }
    void failuresComeBackAsMessages()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        const QString path = m_scripts.write(QStringLiteral("Broken.js"), source);
        const TesterReport report = run(settingsFor(path), wavyBars(100));
        // The start of the message is compared, which leaves the details after it free to differ.
        QVERIFY2(report.error.startsWith(error), qPrintable(report.error));
        // These errors arise before the first bar, so none is counted as done.
        QCOMPARE(report.barsDone, 0);
    }
};

QTEST_GUILESS_MAIN(TestTesterRunner)
#include "test_testerrunner.moc"
