// Expert Advisors in the main window against the simulator: the examples installed and listed
// at start, attaching from the Navigator with its lines, the Algo Trading switch, MA_Cross
// trading on forced crossings, one order per crossing while the placement answer is slow, and
// every expert stopped when the active account changes.

#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "lines.h"
#include "market/timeframes.h"
#include "panes/logmodel.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simwindowtest.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Closes that make the fast exponential average cross the slow one at the last closed bar:
// a slow trend one way, then a jump the other way. The bars end at the forming bar of now.
QList<Candle> crossing(double price, bool up, qint64 bar, int bars = 60)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One bar more or less than any list before, so the history reads as replaced.
    static int extra = 0;
    bars += (extra++ % 2);
    const qint64 start = now - now % bar - qint64(bars - 1) * bar;
    QList<Candle> candles;
    const double step = up ? -0.00001 : 0.00001;
    for (int i = 0; i < bars; ++i) {
        double close = price + (bars - 3 - i) * -step;
        if (i == bars - 2)
            close = price + (up ? 0.004 : -0.004);
        if (i == bars - 1)
            close = price;
        candles.append(Candle{start + i * bar, close, close, close, close, 1});
    }
    return candles;
}

} // namespace

class TestMainWindowExperts : public SimWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void examplesListedAtStart();
    void attachLines();
    void maCrossTradesTheCrossings();
    void algoTradingOffSendsNothing();
    void slowAnswerStillOneOrder();
    void accountChangeStopsExperts();
    void closeAllClosesOnlyTheExpertsOwn();

private:
    void setAlgoTrading(bool on);
    QString examplePath(const QString &name) const;
    QJsonArray openTrades();
    double bid();
    void forceCrossing(ChartWindow *chart, bool up);
    const LogModel *experts() const { return m_window->terminalPane()->expertsLog(); }
};

void TestMainWindowExperts::init()
{
    startSimulator();
    m_account = accountId(1);
    // Prices move only when a test moves them.
    QVERIFY(m_sim->control(u"pause_prices"_qs));
}

void TestMainWindowExperts::cleanup()
{
    stopSimulator();
}

void TestMainWindowExperts::setAlgoTrading(bool on)
{
    const auto actions = m_window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == u"Algo Trading" && action->isChecked() != on)
            action->trigger();
    }
    QCOMPARE(m_window->algoTradingEnabled(), on);
}

QString TestMainWindowExperts::examplePath(const QString &name) const
{
    return ExpertsFolder::path() + u'/' + name + u".js";
}

QJsonArray TestMainWindowExperts::openTrades()
{
    return m_sim->request("GET", u"/api/trades/open?accountId=%1"_qs.arg(m_account), {}, m_token)
        .body.array();
}

double TestMainWindowExperts::bid()
{
    const QJsonArray symbols = m_sim->request("GET", u"/api/symbols"_qs, {}, m_token).body.array();
    for (const QJsonValue s : symbols) {
        if (s.toObject().value(u"name"_qs).toString() == u"EURUSD")
            return s.toObject().value(u"bid"_qs).toDouble();
    }
    return 0;
}

// The history shows a crossing at the last closed bar; the simulator's next price (set_price)
// is the tick on which the expert sees it.
void TestMainWindowExperts::forceCrossing(ChartWindow *chart, bool up)
{
    const double price = chart->bid() > 0 ? chart->bid() : chart->chart()->candles().last().close;
    chart->chart()->setCandles(crossing(price, up, msForTimeframe(chart->timeframe())));
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, price}}));
}

void TestMainWindowExperts::examplesListedAtStart()
{
    startSession();
    QTreeWidgetItem *branch = m_window->navigator()->expertsItem();
    QStringList names;
    for (int i = 0; i < branch->childCount(); ++i)
        names << branch->child(i)->text(0);
    QVERIFY2(names.contains(u"MA_Cross"_qs) && names.contains(u"RSI_Reversal"_qs),
             qPrintable(names.join(u',')));
    QVERIFY(QFileInfo(examplePath(u"MA_Cross"_qs)).isWritable());
}

void TestMainWindowExperts::attachLines()
{
    {
        // No session, so no chart opens by itself.
        MainWindow bare;
        const LogModel *log = bare.terminalPane()->expertsLog();
        const qsizetype from = log->lineCount();
        emit bare.navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
        QCOMPARE(lines(log, from),
                 QStringList{u"Expert: Open a chart first, then attach the Expert Advisor."_qs});
    }
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    const qsizetype attached = experts()->lineCount();
    emit m_window->navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
    const QString tf = labelForTimeframe(chart->timeframe());
    QTRY_COMPARE_WITH_TIMEOUT(lines(experts(), attached).size(), 4, 20000);
    QCOMPARE(lines(experts(), attached),
             (QStringList{u"MA_Cross: MA_Cross started on EURUSD  (EMA 10/30)"_qs,
                          u"MA_Cross: MA_Cross loaded"_qs, u"MA_Cross: Attached to EURUSD "_qs + tf,
                          u"MA_Cross: Note: Algo Trading is OFF — the EA runs but cannot trade. "
                          u"Enable it from the toolbar."_qs}));
    QVERIFY(chart->windowTitle().endsWith(u"  \u2022  MA_Cross"_qs));

    // The Navigator shows where it runs.
    QTreeWidgetItem *branch = m_window->navigator()->expertsItem();
    QTreeWidgetItem *entry = nullptr;
    for (int i = 0; i < branch->childCount(); ++i) {
        if (branch->child(i)->text(0) == u"MA_Cross")
            entry = branch->child(i);
    }
    QVERIFY(entry);
    QTRY_COMPARE(entry->childCount(), 1);
    QCOMPARE(entry->child(0)->text(0), u"EURUSD,"_qs + tf);

    setAlgoTrading(true);
    const qsizetype again = experts()->lineCount();
    emit m_window->navigator()->expertActivated(examplePath(u"RSI_Reversal"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(lines(experts(), again).size(), 4, 20000);
    QCOMPARE(lines(experts(), again),
             (QStringList{u"MA_Cross: MA_Cross stopped"_qs,
                          u"RSI_Reversal: RSI_Reversal started on EURUSD  (period 14)"_qs,
                          u"RSI_Reversal: RSI_Reversal loaded"_qs,
                          u"RSI_Reversal: Attached to EURUSD "_qs + tf}));
    QTRY_COMPARE(entry->childCount(), 0);

    chart->removeExpert();
    QVERIFY(!chart->hasExpert());
}

void TestMainWindowExperts::maCrossTradesTheCrossings()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    setAlgoTrading(true);
    emit m_window->navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    const qsizetype from = experts()->lineCount();

    forceCrossing(chart, true);
    QTRY_COMPARE_WITH_TIMEOUT(openTrades().size(), 1, 10000);
    const QJsonObject position = openTrades().at(0).toObject();
    QCOMPARE(position.value(u"type"_qs).toString(), u"BUY"_qs);
    QCOMPARE(position.value(u"lotSize"_qs).toDouble(), 0.1);
    QVERIFY(position.value(u"stopLoss"_qs).toDouble() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        lines(experts(), from).contains(u"Expert: BUY 0.10 EURUSD executed"_qs), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(chart->openPositionCount(), 1, 10000);

    forceCrossing(chart, false);
    QTRY_COMPARE_WITH_TIMEOUT(openTrades().size(), 0, 10000);
    const QStringList seen = lines(experts(), from);
    QVERIFY(seen.contains(u"MA_Cross: Fast crossed above slow → BUY"_qs));
    QVERIFY(seen.contains(u"MA_Cross: Fast crossed below slow → close all"_qs));
    QVERIFY(seen.contains(u"Expert: Closing 1 position(s) on EURUSD"_qs));
}

void TestMainWindowExperts::algoTradingOffSendsNothing()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    emit m_window->navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    const qsizetype from = experts()->lineCount();
    forceCrossing(chart, true);
    QTRY_VERIFY_WITH_TIMEOUT(
        lines(experts(), from).contains(u"MA_Cross: Fast crossed above slow → BUY"_qs), 10000);
    QTest::qWait(500);
    QCOMPARE(
        lines(experts(), from).filter(u"Algo Trading is OFF"_qs),
        QStringList{u"Expert: Algo Trading is OFF — order ignored. Enable it in the toolbar."_qs});
    QCOMPARE(openTrades().size(), 0);
}

// While the placement answer is on its way, every tick still sees the crossing; the order sent
// counts as a position, so only one goes out.
void TestMainWindowExperts::slowAnswerStillOneOrder()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    setAlgoTrading(true);
    emit m_window->navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    QVERIFY(m_sim->control(u"delay_next"_qs, {{u"path"_qs, u"/api/trades/place"_qs},
                                              {u"method"_qs, u"POST"_qs},
                                              {u"ms"_qs, 1500},
                                              {u"count"_qs, 5}}));
    const qsizetype from = experts()->lineCount();
    forceCrossing(chart, true);
    const double price = chart->chart()->candles().last().close;
    for (int i = 1; i <= 6; ++i) {
        QTest::qWait(150);
        QVERIFY(m_sim->control(u"set_price"_qs,
                               {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, price + i * 0.00001}}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        lines(experts(), from).contains(u"Expert: BUY 0.10 EURUSD executed"_qs), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(chart->openPositionCount(), 1, 10000);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(150);
        QVERIFY(m_sim->control(u"set_price"_qs,
                               {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, price - i * 0.00001}}));
    }
    QTest::qWait(300);
    QCOMPARE(openTrades().size(), 1);
    QCOMPARE(lines(experts(), from).filter(u"crossed above"_qs).size(), 1);
}

void TestMainWindowExperts::accountChangeStopsExperts()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    setAlgoTrading(true);
    emit m_window->navigator()->expertActivated(examplePath(u"MA_Cross"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    const qsizetype from = experts()->lineCount();
    const QString demo = m_sim->accountId(m_token, 4);
    emit m_window->navigator()->accountActivated(demo);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentAccountId(), demo, 10000);
    QVERIFY(!chart->isExpertRunning());
    QVERIFY(chart->hasExpert());
    QTRY_COMPARE_WITH_TIMEOUT(lines(experts(), from).filter(u"MA_Cross: "_qs).size(), 2, 20000);
    const QStringList seen = lines(experts(), from);
    QCOMPARE(seen.filter(u"MA_Cross: "_qs),
             (QStringList{u"MA_Cross: Stopped: the active account changed to Demo; attach the "
                          u"expert again to trade on it"_qs,
                          u"MA_Cross: MA_Cross stopped"_qs}));
    // Stopped means stopped: a crossing on the new account sends nothing.
    forceCrossing(chart, true);
    QTest::qWait(800);
    QCOMPARE(m_sim->request("GET", u"/api/trades/open?accountId=%1"_qs.arg(demo), {}, m_token)
                 .body.array()
                 .size(),
             0);
}

// An expert's close-all, two hundred times a tick, against positions of the user and of another
// expert: only the position it opened is closed, with one request.
void TestMainWindowExperts::closeAllClosesOnlyTheExpertsOwn()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    setAlgoTrading(true);
    const auto place = [this](const QString &comment) {
        const QJsonObject extra =
            comment.isEmpty() ? QJsonObject() : QJsonObject{{u"comment"_qs, comment}};
        return m_sim->placeTrade(m_token, m_account, extra).value(u"id"_qs).toString();
    };
    const QString manual = place(QString());
    const QString other = place(u"EA Other 0badc0de"_qs);
    QVERIFY(!manual.isEmpty() && !other.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Closer.js"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("var bought = false;\n"
               "function OnTick() { if (!bought) { bought = true; Trade.buy(0.1); return; }\n"
               "  for (var i = 0; i < 200; ++i) Trade.closeAll(); }\n");
    file.close();
    emit m_window->navigator()->expertActivated(path);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    const qsizetype from = experts()->lineCount();
    const double price = chart->chart()->candles().last().close;
    auto tick = [&, step = 0]() mutable {
        return m_sim->control(u"set_price"_qs,
                              {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, price + ++step * 1e-5}});
    };
    QVERIFY(tick());
    QTRY_COMPARE_WITH_TIMEOUT(openTrades().size(), 3, 10000);
    const qsizetype output = m_sim->output().size();
    for (int i = 0; i < 12 && openTrades().size() > 2; ++i) {
        QVERIFY(tick());
        QTest::qWait(250);
    }
    for (int i = 0; i < 4; ++i) {
        QVERIFY(tick());
        QTest::qWait(250);
    }
    QStringList left;
    for (const QJsonValue &trade : openTrades())
        left << trade.toObject().value(u"id"_qs).toString();
    left.sort();
    QStringList expected{manual, other};
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(m_sim->output().mid(output).count(u"/api/trades/close/"_qs), 1);
    QCOMPARE(lines(experts(), from).filter(u"Closing"_qs),
             QStringList{u"Expert: Closing 1 position(s) on EURUSD"_qs});
}

QTEST_MAIN(TestMainWindowExperts)
#include "test_mainwindowexperts.moc"
