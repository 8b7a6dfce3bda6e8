#include "experts/expertengine.h"

#include "base/settingsstore.h"
#include "experts/experthost.h"
#include "expertscripts.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

struct Order
{
    QString side;
    double lots = 0;
    double sl = 0;
    double tp = 0;
};

// An engine with a host whose callbacks write into plain lists, over a fixed series.
class Rig
{
public:
    explicit Rig(int budgetMs = 1000)
    {
        for (int i = 0; i < 40; ++i)
            candles.append(Candle{1000 + i * 60000, 1.0 + i, 1.5 + i, 0.5 + i, 1.0 + i, 1});
        ExpertHost *host = engine.host();
        host->setCandles(&candles);
        host->setSymbol(QStringLiteral("EURUSD"));
        host->bidFn = [] { return 1.1; };
        host->askFn = [] { return 1.1002; };
        host->balanceFn = [] { return 1000.0; };
        host->equityFn = [] { return 1010.5; };
        host->positionsFn = [this] { return positions; };
        host->orderFn = [this](const QString &side, double lots, double sl, double tp) {
            orders.append(Order{side, lots, sl, tp});
        };
        host->closeAllFn = [this] { ++closeAlls; };
        host->printFn = [this](const QString &m) { prints.append(m); };
        host->commentFn = [this](const QString &m) { comments.append(m); };
        host->alertFn = [this](const QString &m) { prints.append(u"ALERT: " + m); };
        engine.setHandlerBudgetMs(budgetMs);
        QObject::connect(&engine, &ExpertEngine::log, &engine,
                         [this](const QString &line) { log.append(line); });
    }

    bool load(const QString &source, QString *error = nullptr)
    {
        return engine.loadScript(scripts.write(QStringLiteral("Probe.js"), source), error);
    }

    ExpertScripts scripts;
    QList<Candle> candles;
    ExpertEngine engine{nullptr};
    QList<Order> orders;
    QStringList prints;
    QStringList comments;
    QStringList log;
    int positions = 0;
    int closeAlls = 0;
};

// The event loop turns again: a zero timer posted now fires.
bool eventLoopRuns()
{
    bool fired = false;
    QObject context;
    QTimer::singleShot(0, &context, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, 5000);
}

} // namespace

class TestExpertEngine : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void orders_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("lots");
        QTest::addColumn<double>("sl");
        QTest::addColumn<double>("tp");
        QTest::newRow("defaults") << "Trade.buy()"
                                  << "BUY" << 0.01 << 0.0 << 0.0;
        QTest::newRow("text lots") << "Trade.buy('abc')"
                                   << "BUY" << 0.01 << 0.0 << 0.0;
        QTest::newRow("numeric text lots") << "Trade.buy('0.3')"
                                           << "BUY" << 0.3 << 0.0 << 0.0;
        QTest::newRow("negative lots pass") << "Trade.buy(-1)"
                                            << "BUY" << -1.0 << 0.0 << 0.0;
        QTest::newRow("absolute stop wins") << "Trade.buy(0.5, { sl: 1.2, slPoints: 100 })"
                                            << "BUY" << 0.5 << 1.2 << 0.0;
        QTest::newRow("buy points") << "Trade.buy(1, { slPoints: 100, tpPoints: 200 })"
                                    << "BUY" << 1.0 << 1.1 - 100 * 1e-5 << 1.1002 + 200 * 1e-5;
        QTest::newRow("sell points") << "Trade.sell(0.5, { slPoints: 100, tpPoints: 50 })"
                                     << "SELL" << 0.5 << 1.1002 + 100 * 1e-5 << 1.1 - 50 * 1e-5;
        QTest::newRow("absolute target") << "Trade.sell(2, { tp: 1.05, tpPoints: 9 })"
                                         << "SELL" << 2.0 << 0.0 << 1.05;
        QTest::newRow("bare host") << "__host.buy(0, 0, 0)"
                                   << "BUY" << 0.0 << 0.0 << 0.0;
    }
    void orders()
    {
        QFETCH(QString, call);
        Rig rig;
        QVERIFY(rig.load(u"function OnInit() { " + call + u"; }"));
        QCOMPARE(rig.orders.size(), 1);
        const Order order = rig.orders.first();
        QTEST(order.side, "side");
        QTEST(order.lots, "lots");
        QTEST(order.sl, "sl");
        QTEST(order.tp, "tp");
    }

    void prelude_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("printed");
        QTest::newRow("joining") << "Print('a', 1, true)"
                                 << "a 1 true";
        QTest::newRow("empty") << "Print()"
                               << "";
        QTest::newRow("undefined and null") << "Print(undefined, null, 'x')"
                                            << "  x";
        QTest::newRow("alert") << "Alert('low', 2)"
                               << "ALERT: low 2";
        QTest::newRow("fraction shift") << "Print(Close(1.9))"
                                        << "39";
        QTest::newRow("missing shift") << "Print(Close())"
                                       << "40";
        QTest::newRow("text shift") << "Print(Close('2'))"
                                    << "38";
        QTest::newRow("shift beyond 32 bits") << "Print(Close(2147483648))"
                                              << "0";
        QTest::newRow("shift 2^32 + 1 does not wrap") << "Print(Close(4294967297))"
                                                      << "0";
        QTest::newRow("iMA truncates") << "Print(iMA(2.9, 0.5, 0))"
                                       << "39.5";
        QTest::newRow("iRSI rising") << "Print(iRSI(14, 1))"
                                     << "100";
        QTest::newRow("market data") << "Print(Symbol(), Digits(), Point(), Bid, Ask, Bars())"
                                     << "EURUSD 5 0.00001 1.1 1.1002 40";
        QTest::newRow("account") << "Print(Account.balance, Account.equity)"
                                 << "1000 1010.5";
        QTest::newRow("modes") << "Print(MODE_SMA, MODE_EMA)"
                               << "0 1";
        QTest::newRow("Bid cannot be assigned") << "Bid = 5; Print(Bid)"
                                                << "1.1";
        QTest::newRow("positions") << "Print(Positions.count())"
                                   << "0";
    }
    void prelude()
    {
        QFETCH(QString, expression);
        QFETCH(QString, printed);
        Rig rig;
        QVERIFY(rig.load(u"function OnInit() { " + expression + u"; }"));
        QCOMPARE(rig.prints, QStringList{printed});
    }

    void comment()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("function OnInit() { Comment('a', 2); Comment(); }")));
        QCOMPARE(rig.comments, (QStringList{QStringLiteral("a 2"), QString()}));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("syntax error on line 3")
            << "var a = 1;\nvar b = 2;\nvar c = ;\n"
            << "SyntaxError at line 3: Expected token `numeric literal'" << QStringList{};
        QTest::newRow("thrown at top level")
            << "var a = 1;\nnull.x;\n"
            << "TypeError at line 2: Cannot read property 'x' of null" << QStringList{};
        QTest::newRow("a thrown text is an error too") << "\nthrow 'boom';\n"
                                                       << "Error at line 2: boom" << QStringList{};
        const QString onInit = QStringLiteral("OnInit: bad start (line 2)");
        QTest::newRow("OnInit throws")
            << "function OnInit() {\n  throw new Error('bad start');\n}\n"
            << onInit << QStringList{onInit};
        const QString thrownValue = QStringLiteral("OnInit: 42 (line 0)");
        QTest::newRow("OnInit throws a number")
            << "function OnInit() { throw 42; }" << thrownValue << QStringList{thrownValue};
    }
    void loadFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        Rig rig;
        QString message;
        QVERIFY(!rig.load(source, &message));
        QCOMPARE(message, error);
        QCOMPARE(rig.log, lines);
        QVERIFY(!rig.engine.isRunning());
        QCOMPARE(rig.engine.name(), QStringLiteral("Probe"));
    }

    void missingFile()
    {
        ExpertEngine engine{nullptr};
        QString error;
        const QString path = QStringLiteral("/nonexistent/Nothing.js");
        QVERIFY(!engine.loadScript(path, &error));
        QCOMPARE(error, u"Cannot open " + path);
    }

    void loadsWithoutHandlers()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("var x = 1;")));
        QCOMPARE(rig.log, QStringList{QStringLiteral("Probe loaded")});
        rig.engine.tick();
        rig.engine.stop();
        QCOMPARE(rig.log.size(), 1);
    }

    void onInitReturningFalseStillRuns()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral(
            "function OnInit() { return false; }\nfunction OnTick() { Print('tick'); }")));
        rig.engine.tick();
        QCOMPARE(rig.prints, QStringList{QStringLiteral("tick")});
    }

    // Found once after the top level: replacing a handler later (even in OnInit) changes nothing.
    void handlersLookedUpOnce()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral(
            "function OnTick() { Print('first'); OnTick = function () { Print('later'); }; }\n"
            "function OnInit() { OnDeinit = function () { Print('deinit'); }; }\n")));
        rig.engine.tick();
        rig.engine.tick();
        rig.engine.stop();
        QCOMPARE(rig.prints, (QStringList{QStringLiteral("first"), QStringLiteral("first")}));
    }

    void stopsAfterOnTickError()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("function OnTick() {\n  Print('tick');\n  null.x;\n}\n"
                                        "function OnDeinit() { Print('deinit'); }\n")));
        QVERIFY(rig.engine.isRunning());
        QSignalSpy stopped(&rig.engine, &ExpertEngine::stopped);
        rig.engine.tick();
        rig.engine.tick();
        rig.engine.stop();
        const QString handler = QStringLiteral("OnTick: Cannot read property 'x' of null (line 3)");
        QCOMPARE(rig.log, (QStringList{QStringLiteral("Probe loaded"), handler,
                                       u"Stopped after error in OnTick: " + handler}));
        QCOMPARE(rig.prints, (QStringList{QStringLiteral("tick"), QStringLiteral("deinit")}));
        QVERIFY(!rig.engine.isRunning());
        QCOMPARE(stopped.size(), 1);
    }

    void stopRunsOnDeinitOnce()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("function OnDeinit() { Print('deinit'); }")));
        rig.engine.stop();
        rig.engine.stop();
        rig.engine.stopWithReason(QStringLiteral("not logged: already stopped"));
        QCOMPARE(rig.prints, QStringList{QStringLiteral("deinit")});
        QCOMPARE(rig.log, QStringList{QStringLiteral("Probe loaded")});
    }

    void timerRules_data()
    {
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("interval");
        QTest::newRow("started") << "EventSetTimer(5)" << true << 5000;
        QTest::newRow("zero keeps it") << "EventSetTimer(5); EventSetTimer(0)" << true << 5000;
        QTest::newRow("negative keeps it") << "EventSetTimer(5); EventSetTimer(-3)" << true << 5000;
        QTest::newRow("restarted") << "EventSetTimer(5); EventSetTimer(2)" << true << 2000;
        QTest::newRow("zero alone") << "EventSetTimer(0)" << false << 0;
        QTest::newRow("beyond a timer's range")
            << "EventSetTimer(5); EventSetTimer(3000000)" << true << 5000;
        QTest::newRow("far beyond 32 bits")
            << "EventSetTimer(5); __host.setTimer(1e15)" << true << 5000;
        QTest::newRow("killed") << "EventSetTimer(5); EventKillTimer()" << false << 0;
    }
    void timerRules()
    {
        QFETCH(QString, calls);
        QFETCH(bool, active);
        QFETCH(int, interval);
        Rig rig;
        QVERIFY(rig.load(u"function OnInit() { " + calls + u"; }"));
        QCOMPARE(rig.engine.handlerTimer().isActive(), active);
        if (active)
            QCOMPARE(rig.engine.handlerTimer().interval(), interval);
    }

    void timerRestartsTheInterval()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("function OnInit() { EventSetTimer(5); }\n"
                                        "function OnTick() { EventSetTimer(5); }")));
        QTest::qWait(300);
        const int before = rig.engine.handlerTimer().remainingTime();
        rig.engine.tick();
        QVERIFY2(rig.engine.handlerTimer().remainingTime() > before,
                 qPrintable(QString::number(rig.engine.handlerTimer().remainingTime())));
    }

    void onTimerErrorsRepeat()
    {
        Rig rig;
        QVERIFY(rig.load(QStringLiteral("function OnInit() { EventSetTimer(1); }\n"
                                        "function OnTimer() { throw new Error('t'); }")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), 3, 10000);
        QCOMPARE(rig.log.at(1), QStringLiteral("OnTimer: t (line 2)"));
        QCOMPARE(rig.log.at(2), QStringLiteral("OnTimer: t (line 2)"));
        QVERIFY(rig.engine.isRunning());
        rig.engine.stop();
        QVERIFY(!rig.engine.handlerTimer().isActive());
    }

    // A runaway loop anywhere is cut off after the budget and the event loop runs again.
    void runawayIsInterrupted_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("line");
        QTest::newRow("top level") << "while (true) {}"
                                   << "load"
                                   << "Top level: interrupted after 300 ms";
        QTest::newRow("OnInit") << "function OnInit() { while (true) {} }"
                                << "load"
                                << "OnInit: interrupted after 300 ms";
        QTest::newRow("OnTick") << "function OnTick() { while (true) {} }"
                                << "tick"
                                << "OnTick: interrupted after 300 ms";
        QTest::newRow("OnTick catching the interruption")
            << "function OnTick() { for (;;) { try { while (true) {} } catch (e) {} } }"
            << "tick"
            << "OnTick: interrupted after 300 ms";
        QTest::newRow("OnTimer") << "function OnInit() { EventSetTimer(1); }\n"
                                    "function OnTimer() { while (true) {} }"
                                 << "timer"
                                 << "OnTimer: interrupted after 300 ms";
        QTest::newRow("OnDeinit") << "function OnDeinit() { while (true) {} }"
                                  << "stop"
                                  << "OnDeinit: interrupted after 300 ms";
        QTest::newRow("handler behind a getter")
            << "Object.defineProperty(this, 'OnTick', { get: function () { while (true) {} } });"
            << "load"
            << "Top level: interrupted after 300 ms";
        QTest::newRow("error message behind a getter")
            << "function OnTick() { var e = new Error();\n"
               "Object.defineProperty(e, 'message', { get: function () { while (true) {} } });\n"
               "throw e; }"
            << "tick"
            << "OnTick: interrupted after 300 ms";
    }
    void runawayIsInterrupted()
    {
        QFETCH(QString, source);
        QFETCH(QString, where);
        QFETCH(QString, line);
        Rig rig(300);
        QElapsedTimer clock;
        clock.start();
        QString error;
        const bool loaded = rig.load(source, &error);
        if (where == u"load") {
            QVERIFY(!loaded);
            QCOMPARE(error, line);
        } else {
            QVERIFY(loaded);
            if (where == u"tick")
                rig.engine.tick();
            else if (where == u"stop")
                rig.engine.stop();
            else
                QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(line), 10000);
            QVERIFY2(rig.log.contains(line), qPrintable(rig.log.join(u'\n')));
        }
        // The budget plus a generous margin for a loaded machine, not the test's time-out.
        QVERIFY2(clock.elapsed() < 300 + 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(eventLoopRuns());
        // The flag was cleared: the engine runs scripts normally again.
        rig.engine.stop();
        if (where == u"timer")
            QVERIFY(!rig.engine.handlerTimer().isActive());
    }

    void interruptedOnTickStopsTheExpert()
    {
        Rig rig(200);
        QVERIFY(
            rig.load(QStringLiteral("var n = 0;\nfunction OnTick() { if (++n == 2) while (true) {} "
                                    "}\nfunction OnDeinit() { Print('deinit', n); }")));
        rig.engine.tick();
        rig.engine.tick();
        QCOMPARE(rig.log.mid(1), (QStringList{QStringLiteral("OnTick: interrupted after 200 ms"),
                                              QStringLiteral("Stopped after error in OnTick: "
                                                             "OnTick: interrupted after 200 ms")}));
        // OnDeinit ran normally after the interruption.
        QCOMPARE(rig.prints, QStringList{QStringLiteral("deinit 2")});
    }

    // The script reaches the host's methods and nothing else, whatever it tries.
    void hostSurface_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("printed");
        QTest::newRow("own names") << "Object.getOwnPropertyNames(__host).join(',')"
                                   << "bid,ask,bars,close,open,high,low,ma,rsi,buy,sell,closeAll,"
                                      "positionsCount,balance,equity,print,comment,alert,symbol,"
                                      "digits,point,setTimer,killTimer";
        QTest::newRow("enumeration") << "(function () { var k = []; for (var n in __host) "
                                        "k.push(n); return k.length; })()"
                                     << "23";
        QTest::newRow("no prototype") << "Object.getPrototypeOf(__host) === null"
                                      << "true";
        QTest::newRow("deleteLater") << "typeof __host.deleteLater"
                                     << "undefined";
        QTest::newRow("objectName") << "typeof __host.objectName"
                                    << "undefined";
        QTest::newRow("destroyed") << "typeof __host.destroyed"
                                   << "undefined";
        QTest::newRow("calling deleteLater")
            << "(function () { try { __host.deleteLater(); return 'called'; } catch (e) { return "
               "e.name; } })()"
            << "TypeError";
        QTest::newRow("writing objectName")
            << "(function () { __host.objectName = 'x'; return typeof __host.objectName; })()"
            << "undefined";
        QTest::newRow("replacing a method")
            << "(function () { __host.bid = function () { return 9; }; delete __host.ask; "
               "return __host.bid() + ' ' + __host.ask(); })()"
            << "1.1 1.1002";
        QTest::newRow("frozen method")
            << "(function () { __host.bid.extra = 1; return typeof __host.bid.extra; })()"
            << "undefined";
        QTest::newRow("other this")
            << "__host.bid.call({}) + ' ' + __host.close.call(Math, 1) + ' ' "
               "+ __host.symbol.apply(42)"
            << "1.1 39 EURUSD";
        QTest::newRow("method as a constructor")
            << "(function () { try { new __host.bars(); return 'made'; } catch (e) { return "
               "'refused'; "
               "} })()"
            << "made";
        QTest::newRow("no network") << "typeof XMLHttpRequest"
                                    << "undefined";
        QTest::newRow("no Qt object") << "typeof Qt"
                                      << "undefined";
        QTest::newRow("no promises") << "typeof Promise"
                                     << "undefined";
        QTest::newRow("no require") << "typeof require"
                                    << "undefined";
        QTest::newRow("no module import")
            << "(function () { try { eval(\"import('x.js')\"); return 'imported'; } catch (e) { "
               "return e.name; } })()"
            << "SyntaxError";
    }
    void hostSurface()
    {
        QFETCH(QString, expression);
        QFETCH(QString, printed);
        Rig rig;
        QString error;
        QVERIFY2(rig.load(u"function OnInit() { Print(" + expression + u"); }", &error),
                 qPrintable(error));
        QCOMPARE(rig.prints, QStringList{printed});
    }

    void orderLimitStopsTheExpert()
    {
        Rig rig;
        rig.engine.setOrderLimit(10, 60);
        QVERIFY(rig.load(QStringLiteral(
            "function OnTick() { for (var i = 0; i < 30; ++i) Trade.buy(0.1); Print('after'); }\n"
            "function OnDeinit() { Trade.buy(0.1); Print('deinit'); }")));
        rig.engine.tick();
        rig.engine.tick();
        QCOMPARE(rig.orders.size(), 10);
        QCOMPARE(rig.log.mid(1),
                 QStringList{QStringLiteral(
                     "Stopped: more than 10 orders within 60 s (expert order limit)")});
        QCOMPARE(rig.prints, (QStringList{QStringLiteral("after"), QStringLiteral("deinit")}));
        QVERIFY(!rig.engine.isRunning());
    }

    void budgetFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("budget");
        QTest::newRow("absent") << QVariant() << 1000;
        QTest::newRow("set") << QVariant(250) << 250;
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 1000;
        QTest::newRow("zero") << QVariant(0) << 1000;
    }
    void budgetFromTheSettings()
    {
        QFETCH(QVariant, stored);
        QSettings &settings = SettingsStore::instance().settings();
        if (stored.isValid())
            settings.setValue(QStringLiteral("experts/handlerBudgetMs"), stored);
        else
            settings.remove(QStringLiteral("experts/handlerBudgetMs"));
        ExpertEngine engine{nullptr};
        QTEST(engine.handlerBudgetMs(), "budget");
        settings.remove(QStringLiteral("experts/handlerBudgetMs"));
    }
};

QTEST_GUILESS_MAIN(TestExpertEngine)
#include "test_expertengine.moc"
