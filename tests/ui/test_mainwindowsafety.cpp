#include "ui/mainwindow.h"

#include "answerquestion.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "lines.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/pricefreshness.h"
#include "net/wsclient.h"
#include "orders/orderdialog.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simprocess.h"
#include "simwindowtest.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// The terminal's safety features as a trader meets them, against the real simulator: the rule
// headroom of a challenge account, the question before an order whose stop would take more
// than the day allows, prices that stopped, and what happened while the feed was down.
class TestMainWindowSafety : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rulesAccountShowsItsHeadroom();
    void stopBeyondTheDailyLossAsksFirst();
    void draggedStopsAndExpertsOnARulesAccount();
    void pausedPricesDimAndTurnTheIndicatorAmber();
    void positionClosedWhileDisconnectedIsReported();

private:
    void startSessionOn(int accountIndex);
    void loseAMorning();
    QString connectionText() const
    {
        return m_window->findChild<QLabel *>(u"connectionLabel"_qs)->text();
    }
    QString summary() const { return m_window->terminalPane()->summaryLabel()->text(); }
    QJsonArray openTrades(const QString &account)
    {
        return m_sim->request("GET", "/api/trades/open?accountId=" + account, {}, m_token)
            .body.array();
    }

    qint64 m_now = 0;
    QStringList m_notices;
};

void TestMainWindowSafety::initTestCase()
{
    setSoundObserver([](SoundKind) {});
    TrayNotifier::setObserver(
        [this](const QString &title, const QString &message, QSystemTrayIcon::MessageIcon) {
            if (!title.startsWith(u"Upcoming News"))
                m_notices << title + u": " + message;
        });
}

void TestMainWindowSafety::cleanupTestCase()
{
    setSoundObserver({});
    TrayNotifier::setObserver({});
}

void TestMainWindowSafety::init()
{
    startSimulator();
    m_notices.clear();
    m_now = 1000000;
}

void TestMainWindowSafety::cleanup()
{
    stopSimulator();
}

void TestMainWindowSafety::startSessionOn(int accountIndex)
{
    buildWindow();
    m_window->setSafetyClock([this] { return m_now; });
    // No pongs in the middle of a test that counts the feed's silence.
    WsClient::Timings timings = m_window->feedClient()->timings();
    timings.pingIntervalMs = 3600000;
    timings.pongTimeoutMs = 7200000;
    m_window->feedClient()->setTimings(timings);
    signIn();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->hasSymbols(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->currentAccountId().isEmpty(), 10000);
    m_window->session()->selectAccount(accountId(accountIndex));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->hasSummary() &&
                                 m_window->currentAccountId() == accountId(accountIndex) &&
                                 !m_window->session()->loading(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 10000);
}

void TestMainWindowSafety::loseAMorning()
{
    // 10 lots bought at 1.1001 and the bid at 1.0982: 1 900 lost and 70 commission, which
    // leaves 530 of the challenge's 2 500 a day (21 %).
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    QVERIFY(m_sim->control(u"set_price"_qs,
                           {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.1}, {u"ask"_qs, 1.1001}}));
    const QJsonObject order{{"accountId", accountId(1)},
                            {"symbol", "EURUSD"},
                            {"lotSize", 10},
                            {"orderKind", "MARKET"},
                            {"type", "BUY"}};
    QCOMPARE(m_sim->request("POST", "/api/trades/place", order, m_token).status, 201);
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.0982}}));
}

void TestMainWindowSafety::rulesAccountShowsItsHeadroom()
{
    startSessionOn(1); // the 50K challenge: 5 % daily, 10 % total, 8 % target
    QTRY_VERIFY_WITH_TIMEOUT(
        summary().endsWith(u"<span>Daily&nbsp;loss&nbsp;left:&nbsp;2,500.00&nbsp;&nbsp;&nbsp;"
                           u"Max&nbsp;loss&nbsp;left:&nbsp;5,000.00&nbsp;&nbsp;&nbsp;"
                           u"Target:&nbsp;4,000.00</span>"),
        5000);

    loseAMorning();
    m_window->session()->refreshOpenTrades();
    QTRY_VERIFY_WITH_TIMEOUT(
        summary().endsWith(u"<span style='color:#ffa726'>Daily&nbsp;loss&nbsp;left:&nbsp;530.00"
                           u"&nbsp;&nbsp;&nbsp;Max&nbsp;loss&nbsp;left:&nbsp;3,030.00&nbsp;&nbsp;"
                           u"&nbsp;Target:&nbsp;5,970.00</span>"),
        5000);

    // An account without rules shows the figures alone, as always.
    m_window->session()->selectAccount(accountId(4));
    QTRY_VERIFY_WITH_TIMEOUT(summary().startsWith(u"Balance: 10,000.00 USD"), 5000);
    QVERIFY(!summary().contains(u"Daily"));
}

void TestMainWindowSafety::stopBeyondTheDailyLossAsksFirst()
{
    loseAMorning();
    startSessionOn(1);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(u"left:&nbsp;530.00"), 5000);

    for (const bool confirm : {false, true}) {
        m_window->openOrderDialog();
        OrderDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<OrderDialog *>()) != nullptr);
        auto *symbols = dialog->findChild<QComboBox *>(u"symbolBox"_qs);
        symbols->setCurrentIndex(symbols->findData(u"EURUSD"_qs));
        dialog->findChild<QDoubleSpinBox *>(u"volume"_qs)->setValue(5);
        auto *stop = dialog->findChild<QLineEdit *>(u"stopLoss"_qs);
        stop->clear();
        QTest::keyClicks(stop, u"1.0970"_qs); // 13 pips from the ask 1.0983: 650 at 5 lots
        QCOMPARE(dialog->findChild<QLabel *>(u"stopLossRisk"_qs)->text(),
                 u"Buy: loss at stop 650.00 USD (1.30 % of balance) — more than the daily loss "
                 u"left (530.00 USD)"_qs);

        QString question;
        answerQuestion(confirm ? QMessageBox::Yes : QMessageBox::No, &question);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"buy"_qs), Qt::LeftButton);
        QCOMPARE(question, u"At its stop this order would lose 650.00 USD, more than the daily "
                           u"loss left (530.00 USD).\n\nSend it anyway?"_qs);
        if (!confirm) {
            QCOMPARE(openTrades(accountId(1)).size(), 1);
            dialog->close();
            QTRY_VERIFY(!m_window->findChild<OrderDialog *>());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<OrderDialog *>(), 5000);
            QCOMPARE(openTrades(accountId(1)).size(), 2);
        }
    }
}

void TestMainWindowSafety::draggedStopsAndExpertsOnARulesAccount()
{
    loseAMorning();
    startSessionOn(1);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(u"left:&nbsp;530.00"), 5000);
    QCOMPARE(m_window->session()->openTrades().size(), 1);
    const QString id = m_window->session()->openTrades().first().id;

    // A stop dragged to 1.0960 would add 22 pips on 10 lots from the bid: asked, declined.
    QString question;
    answerQuestion(QMessageBox::No, &question);
    m_window->onChartModifyLevel(id, u"SL"_qs, 1.0960);
    QCOMPARE(question, u"At its stop this order would lose 2,200.00 USD, more than the daily "
                       u"loss left (530.00 USD).\n\nSend it anyway?"_qs);
    QTest::qWait(200);
    QCOMPARE(openTrades(accountId(1)).first().toObject().value(u"stopLoss"_qs).toDouble(), 0.0);
    // Within the day's room nothing is asked.
    m_window->onChartModifyLevel(id, u"SL"_qs, 1.0980);
    QTRY_COMPARE_WITH_TIMEOUT(
        openTrades(accountId(1)).first().toObject().value(u"stopLoss"_qs).toDouble(), 1.098, 5000);

    // An expert is not asked: its order is refused with an Experts line.
    const auto actions = m_window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == u"Algo Trading")
            action->setChecked(true);
    }
    QVERIFY(m_window->algoTradingEnabled());
    const LogModel *experts = m_window->terminalPane()->expertsLog();
    const qsizetype from = experts->lineCount();
    m_window->onExpertOrder(QJsonObject{{"symbol", "EURUSD"},
                                        {"type", "BUY"},
                                        {"lotSize", 5},
                                        {"orderKind", "MARKET"},
                                        {"stopLoss", 1.0970}});
    QCOMPARE(lines(experts, from),
             QStringList{u"Expert: Order refused: At its stop this order would lose 650.00 USD, "
                         u"more than the daily loss left (530.00 USD)."_qs});
    QTest::qWait(200);
    QCOMPARE(openTrades(accountId(1)).size(), 1);

    // The one-click panel tells what a pip costs at its volume.
    m_window->openChart(u"EURUSD"_qs);
    QVERIFY(m_window->activeChart());
    OneClickPanel *panel = m_window->activeChart()->oneClickPanel();
    QCOMPARE(panel->pipValueTooltip(), u"One pip at 0.01 lots: 0.10 USD"_qs);
    panel->lotsBox()->setValue(2.5);
    QCOMPARE(panel->pipValueTooltip(), u"One pip at 2.50 lots: 25.00 USD"_qs);
}

void TestMainWindowSafety::pausedPricesDimAndTurnTheIndicatorAmber()
{
    startSessionOn(4);
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    // Whatever was still on its way arrives; from now on nothing comes (no positions, so no
    // profit updates either).
    QTest::qWait(300);

    const QTreeWidget *list = m_window->marketWatch()->symbolList();
    const QTreeWidgetItem *row = list->findItems(u"EURUSD"_qs, Qt::MatchExactly).value(0);
    QVERIFY(row);
    const QColor dim(u"#8a8a8a"_qs);
    QVERIFY(row->foreground(0).color() != dim);

    m_now += 11000;
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"No data for 11 s"), 3000);
    QVERIFY(connectionText().contains(u"#ffa726"));
    QVERIFY(row->foreground(0).color() != dim);

    m_now += 50000;
    QTRY_COMPARE_WITH_TIMEOUT(row->foreground(0).color(), dim, 3000);
    QVERIFY(row->toolTip(1).endsWith(u"No price for 61 s"));
    QCOMPARE(chart->chart()->priceAge(), 61);

    // Prices again: the row, the chart and the indicator are live again.
    QVERIFY(m_sim->control(u"resume_prices"_qs));
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.1}}));
    QTRY_VERIFY_WITH_TIMEOUT(row->foreground(0).color() != dim, 5000);
    QCOMPARE(chart->chart()->priceAge(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 5000);
}

void TestMainWindowSafety::positionClosedWhileDisconnectedIsReported()
{
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    QVERIFY(m_sim->control(u"set_price"_qs,
                           {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.1}, {u"ask"_qs, 1.1001}}));
    const QJsonObject order{{"accountId", accountId(4)}, {"symbol", "EURUSD"}, {"lotSize", 0.1},
                            {"orderKind", "MARKET"},     {"type", "BUY"},      {"stopLoss", 1.099}};
    const SimProcess::Answer placed = m_sim->request("POST", "/api/trades/place", order, m_token);
    QCOMPARE(placed.status, 201);
    const QString id = placed.body.object().value(u"id"_qs).toString();
    startSessionOn(4);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->session()->openTrades().size(), 1, 5000);
    const LogModel *journal = m_window->terminalPane()->journalLog();
    const qsizetype from = journal->lineCount();

    // The feed goes down and stays down a moment; meanwhile the stop is hit.
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 4000}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Disconnected"), 5000);
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.0985}}));
    QVERIFY(openTrades(accountId(4)).isEmpty());
    m_now += 6000; // longer than the 5 s a blip may last
    m_notices.clear();

    const QString line =
        u"Reconnect: Position #%1 buy 0.10 EURUSD closed (SL), profit "_qs.arg(id.left(8));
    QTRY_VERIFY_WITH_TIMEOUT(!lines(journal, from).filter(line).isEmpty(), 20000);
    QCOMPARE(lines(journal, from).filter(u"Reconnect: "_qs).size(), 1);
    QCOMPARE(m_notices.filter(u"Reconnected: "_qs),
             QStringList{u"Reconnected: While disconnected: 1 position closed"_qs});
}

QTEST_MAIN(TestMainWindowSafety)
#include "test_mainwindowsafety.moc"
