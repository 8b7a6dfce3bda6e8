// An expert in a process of its own, driven as a chart drives it: loading and its lines, ticks
// with the bars they changed, the timer kept by the terminal, the order body with the expert's
// tag, positions counted while orders are unanswered, stopping with OnDeinit, a slow expert
// given the newest price only, and the limits on what comes back (lines, comments).

#include "experts/expertprocess.h"

#include "expertrig.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestExpertProcess : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void loadsAndTicks()
    {
        ExpertRig rig(QStringLiteral("function OnInit() { Print('init', Bars(), Symbol()); }\n"
                                     "function OnTick() { Print(Bid, Ask, Close(0), Bars()); }"));
        QVERIFY2(rig.start(), qPrintable(rig.error));
        QCOMPARE(rig.lines,
                 (QStringList{QStringLiteral("init 40 EURUSD"), QStringLiteral("Probe loaded")}));
        QVERIFY(rig.process->isRunning());
        rig.tick(1.3, 1.3002);
        QVERIFY(rig.waitLine(QStringLiteral("1.3 1.3002")));
        QCOMPARE(rig.lines.last(), QStringLiteral("1.3 1.3002 1.3 40"));
        // A new bar and a new history reach the process with the next price.
        rig.candles.append(Candle{rig.candles.last().time + 60000, 2, 2, 2, 2, 1});
        rig.process->priceArrived(2.0, 2.0002, rig.candles.size() - 2);
        QVERIFY(rig.waitLine(QStringLiteral(" 41")));
        rig.candles = {Candle{5, 7, 7, 7, 7, 1}};
        rig.process->seriesReplaced();
        rig.process->priceArrived(7.0, 7.0002, 0);
        QVERIFY(rig.waitLine(QStringLiteral("7 7.0002 7 1")));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("syntax error on line 3")
            << "var a = 1;\nvar b = 2;\nvar c = ;\n"
            << "SyntaxError at line 3: Expected token `numeric literal'" << QStringList{};
        const QString onInit = QStringLiteral("OnInit: bad start (line 2)");
        QTest::newRow("OnInit throws")
            << "function OnInit() {\n  throw new Error('bad start');\n}\n"
            << onInit << QStringList{onInit};
        QTest::newRow("missing file") << QString() << QString() << QStringList{};
    }
    void loadFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        ExpertRig rig(source);
        if (source.isNull())
            error = u"Cannot open " + rig.scripts.path(QStringLiteral("Probe.js"));
        QVERIFY(!rig.start());
        QCOMPARE(rig.error, error);
        QCOMPARE(rig.lines, lines);
        QVERIFY(rig.waitFinished());
        QVERIFY(!rig.process->isRunning());
        QCOMPARE(rig.stopped, 0);
    }

    void timerIsKeptByTheTerminal()
    {
        ExpertRig rig(QStringLiteral("var n = 0;\nfunction OnInit() { EventSetTimer(1); }\n"
                                     "function OnTimer() { ++n; Print('timer', n);\n"
                                     "  if (n == 2) EventKillTimer(); }"));
        QVERIFY(rig.start());
        QVERIFY(rig.waitLine(QStringLiteral("timer 2"), 10000));
        QTest::qWait(1500);
        QCOMPARE(rig.lines.filter(QStringLiteral("timer")).size(), 2);
    }

    void orderBodyAndUnansweredOrders()
    {
        ExpertRig rig(QStringLiteral(
            "function OnTick() { if (Positions.count() < 2) Trade.buy(0.2, { sl: 1.05 });\n"
            "  Print(Positions.count()); }"));
        TradeRecord old;
        old.id = QStringLiteral("old");
        old.symbol = QStringLiteral("EURUSD");
        rig.process->setOpenPositions({old});
        QVERIFY(rig.start());
        for (int i = 0; i < 3; ++i) {
            rig.tick(1.3);
            QVERIFY(QTest::qWaitFor([&] { return rig.lines.size() == 2 + i; }, 10000));
        }
        QCOMPARE(rig.orders.size(), 1);
        QCOMPARE(rig.orders.first(),
                 (QJsonObject{{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                              {QStringLiteral("type"), QStringLiteral("BUY")},
                              {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                              {QStringLiteral("lotSize"), 0.2},
                              {QStringLiteral("stopLoss"), 1.05},
                              {QStringLiteral("comment"), rig.process->tag()}}));
        QVERIFY(rig.process->tag().startsWith(QStringLiteral("EA Probe ")));
        QCOMPARE(rig.lines.last(), QStringLiteral("2"));
        // Refused: no longer counted, so the next tick orders again.
        rig.process->orderAnswered(false, QString());
        rig.tick(1.3);
        QVERIFY(QTest::qWaitFor([&] { return rig.orders.size() == 2; }, 10000));
    }

    void stopRunsOnDeinit_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain") << QString()
                               << QStringList{QStringLiteral("Probe loaded"),
                                              QStringLiteral("deinit")};
        QTest::newRow("with a reason")
            << "Stopped: the account changed"
            << QStringList{QStringLiteral("Probe loaded"),
                           QStringLiteral("Stopped: the account changed"),
                           QStringLiteral("deinit")};
    }
    void stopRunsOnDeinit()
    {
        QFETCH(QString, reason);
        ExpertRig rig(QStringLiteral("function OnDeinit() { Print('deinit'); }"));
        QVERIFY(rig.start());
        rig.process->stop(reason);
        QVERIFY(!rig.process->isRunning());
        QCOMPARE(rig.stopped, 1);
        // The process ends with some of these unread, which resets the socket; its last lines
        // are read only afterwards, and still come through.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500) {
            rig.process->setAccountValues(double(clock.elapsed()), 0);
            QThread::msleep(1);
        }
        QVERIFY(rig.waitFinished());
        QTEST(rig.lines, "lines");
        QCOMPARE(rig.stopped, 1);
    }

    void onTickErrorStopsTheExpert()
    {
        ExpertRig rig(QStringLiteral("function OnTick() { throw new Error('no'); }\n"
                                     "function OnDeinit() { Print('deinit'); }"));
        QVERIFY(rig.start());
        rig.tick(1.1);
        QVERIFY(rig.waitFinished());
        QCOMPARE(rig.lines,
                 (QStringList{QStringLiteral("Probe loaded"), QStringLiteral("OnTick: no (line 1)"),
                              QStringLiteral("Stopped after error in OnTick: OnTick: no (line 1)"),
                              QStringLiteral("deinit")}));
        QCOMPARE(rig.stopped, 1);
    }

    // While OnTick is busy the prices that come are folded together: it runs once more, on
    // the newest, with every bar they changed.
    void slowExpertSeesTheNewestPrice()
    {
        ExpertRig rig(QStringLiteral(
            "function OnTick() { var t = Date.now(); while (Date.now() - t < 300) {}\n"
            "  Print(Bid, Bars(), Close(0), Close(1)); }"));
        QVERIFY(rig.start());
        rig.tick(1.5);
        QTest::qWait(100); // the first is under way
        for (int i = 2; i <= 10; ++i) {
            rig.candles.append(
                Candle{rig.candles.last().time + 60000, 1.0 + i, 1.0 + i, 1.0 + i, 1.0 + i, 1});
            rig.process->priceArrived(1.0 + i, 1.0 + i, rig.candles.size() - 2);
        }
        QVERIFY(rig.waitLine(QStringLiteral("11 ")));
        QCOMPARE(rig.lines.mid(1),
                 (QStringList{QStringLiteral("1.5 40 1.5 39"), QStringLiteral("11 49 11 10")}));
    }

    void linesAreLimitedAndCut()
    {
        ExpertProcess::Limits limits = ExpertRig::limits();
        limits.linesPerSecond = 5;
        ExpertRig rig(QStringLiteral("function OnTick() { for (var i = 0; i < 1000; ++i)\n"
                                     "  Print(i, new Array(3000).join('x')); Alert('a'); }"),
                      limits);
        QVERIFY(rig.start());
        rig.tick(1.1);
        QVERIFY(rig.waitLine(QStringLiteral("lines dropped")));
        const QStringList printed = rig.lines.filter(QStringLiteral("xxx"));
        QCOMPARE(printed.size(), 5);
        for (const QString &line : printed) {
            QCOMPARE(line.size(), 1000);
            QVERIFY(line.endsWith(QStringLiteral("\u2026")));
        }
        QCOMPARE(rig.lines.last(),
                 QStringLiteral("996 lines dropped (more than 5 lines per second)"));
    }

    void commentIsCut_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "'state ' + 1"
                               << "state 1";
        QTest::newRow("markup stays text") << "\"<img src='/dev/zero'>\""
                                           << "<img src='/dev/zero'>";
        QTest::newRow("41 lines") << "new Array(42).join('row\\n')"
                                  << QString(QStringLiteral("row\n").repeated(39) +
                                             QStringLiteral("row\u2026"));
        QTest::newRow("5 MB") << "new Array(5 * 1024 * 1024 + 1).join('y')"
                              << QString(QString(3999, u'y') + u'\u2026');
    }
    void commentIsCut()
    {
        QFETCH(QString, expression);
        QFETCH(QString, shown);
        ExpertRig rig(u"function OnInit() { Comment('first'); Comment(" + expression + u"); }");
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return !rig.comments.isEmpty(); }, 10000));
        // Only the last comment of a handler is handed over.
        QCOMPARE(rig.comments, QStringList{shown});
    }

    void closeAllClosesOnlyItsOwn()
    {
        ExpertProcess::Limits limits = ExpertRig::limits();
        limits.orderLimit = 4;
        ExpertRig rig(QStringLiteral("function OnTick() { for (var i = 0; i < 200; ++i) "
                                     "Trade.closeAll(); Print('done'); }"),
                      limits);
        QVERIFY(rig.start());
        auto position = [](const QString &id, const QString &comment) {
            TradeRecord r;
            r.id = id;
            r.symbol = QStringLiteral("EURUSD");
            r.comment = comment;
            return r;
        };
        rig.process->orderAnswered(true, QStringLiteral("by-id"));
        const QList<TradeRecord> open{
            position(QStringLiteral("manual"), QString()),
            position(QStringLiteral("other"), QStringLiteral("EA Other 1")),
            position(QStringLiteral("by-id"), QString()),
            position(QStringLiteral("by-tag"), rig.process->tag())};
        rig.process->setOpenPositions(open);
        rig.tick(1.1);
        QVERIFY(rig.waitLine(QStringLiteral("done")));
        QCOMPARE(rig.closes.size(), 1);
        QStringList ids;
        for (const TradeRecord &r : rig.closes.first())
            ids << r.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("by-id"), QStringLiteral("by-tag")}));
        // Under way: not asked for again; a failed one is.
        rig.process->closeAnswered(QStringLiteral("by-tag"), false);
        rig.tick(1.1);
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.lines.filter(QStringLiteral("done")).size() == 2; }, 10000));
        QCOMPARE(rig.closes.size(), 2);
        QCOMPARE(rig.closes.at(1).size(), 1);
        QCOMPARE(rig.closes.at(1).first().id, QStringLiteral("by-tag"));
        // Two more closes pass the limit of four requests.
        rig.process->closeAnswered(QStringLiteral("by-tag"), false);
        rig.process->closeAnswered(QStringLiteral("by-id"), false);
        rig.tick(1.1);
        QVERIFY(rig.waitLine(QStringLiteral("expert order limit")));
        QCOMPARE(rig.closes.at(2).size(), 1);
        QVERIFY(rig.waitFinished());
        QCOMPARE(rig.lines.filter(QStringLiteral("Stopped")),
                 QStringList{QStringLiteral(
                     "Stopped: more than 4 orders within 60 s (expert order limit)")});
    }

    void programIsFoundFromTheTerminal_data()
    {
        QTest::addColumn<QStringList>("present"); // executables under the scratch folder
        QTest::addColumn<QString>("found");
        QTest::newRow("installed")
            << QStringList{QStringLiteral("lib/korvane-terminal/korvane-expert")}
            << "lib/korvane-terminal/korvane-expert";
        QTest::newRow("beside it, as in a build")
            << QStringList{QStringLiteral("bin/korvane-expert"),
                           QStringLiteral("lib/korvane-terminal/korvane-expert")}
            << "bin/korvane-expert";
        // The search path is never consulted.
        QTest::newRow("only on the search path")
            << QStringList{QStringLiteral("path/korvane-expert")} << QString();
    }
    void programIsFoundFromTheTerminal()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        for (const QString &relative : present) {
            const QString path = root.filePath(relative);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("path"))));
        const QString program = ExpertProcess::findProgram(root.filePath(QStringLiteral("bin")));
        qputenv("PATH", path);
        QCOMPARE(program,
                 found.isEmpty() ? QString() : QFileInfo(root.filePath(found)).canonicalFilePath());
    }

    // Local time reads the zone files, which the filter keeps out of reach: the process reads
    // them before, and an expert's dates are those of the terminal.
    void localTimeAsInTheTerminal()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        const QString script = QStringLiteral(
            "new Date(Date.UTC(2024, 6, 1)).getTimezoneOffset() + ' ' + new Date(0).getHours()");
        QJSEngine here;
        const QString expected = here.evaluate(script).toString();
        ExpertRig rig(u"function OnInit() { Print(" + script + u"); }");
        const bool started = rig.start();
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        QVERIFY(started);
        QCOMPARE(expected, QStringLiteral("-120 1"));
        QCOMPARE(rig.lines.first(), expected);
    }

    void runsBehindASystemCallFilter()
    {
        ExpertRig rig(QStringLiteral("var a;"));
        QVERIFY(rig.start());
        QVERIFY(rig.process->isFiltered());
    }
};

QTEST_GUILESS_MAIN(TestExpertProcess)
#include "test_expertprocess.moc"
