#include "ui/mainwindow.h"

#include "answerquestion.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "lines.h"
#include "look/noticebar.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/pricefreshness.h"
#include "net/wsclient.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simprocess.h"
#include "simwindowtest.h"
#include "whenmodal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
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
    void positionClosedWhileDisconnectedIsReported();
    void failedAccountShowsANoticeAndBlocksSending();
    void refusalsAreShownWhereTheyWereSent();
    void everyPathAsksBeforeTheDayIsUsedUp();
    void dialogHeadroomFollowsALosingPosition();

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
    QList<SoundKind> m_sounds;
};

void TestMainWindowSafety::initTestCase()
{
    setSoundObserver([this](SoundKind kind) { m_sounds << kind; });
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
        summary().endsWith(u"<span>Daily&nbsp;loss&nbsp;left:&nbsp;2,500.00</span>&nbsp;&nbsp; "
                           u"<span>Max&nbsp;loss&nbsp;left:&nbsp;5,000.00</span>&nbsp;&nbsp; "
                           u"<span>Target:&nbsp;4,000.00</span>"),
        5000);

    // Each loss figure in its own colour, the target in the line's; the open risk after them,
    // with the position that has no stop counted apart.
    loseAMorning();
    m_window->session()->refreshOpenTrades();
    QTRY_VERIFY_WITH_TIMEOUT(
        summary().endsWith(u"<span style='color:#ffa726'>Daily&nbsp;loss&nbsp;left:&nbsp;530.00"
                           u"</span>&nbsp;&nbsp; <span>Max&nbsp;loss&nbsp;left:&nbsp;3,030.00"
                           u"</span>&nbsp;&nbsp; <span>Target:&nbsp;5,970.00</span>"
                           u"&nbsp;&nbsp; <span>Open&nbsp;risk:&nbsp;0.00</span>"
                           u"&nbsp;&nbsp; <span style='color:#ffa726'>1&nbsp;without&nbsp;stop"
                           u"</span>"),
        5000);
    // With a stop 10 pips under the bid the open risk is what hitting it loses from here.
    const QString id = m_window->session()->openTrades().first().id;
    QCOMPARE(
        m_sim->request("PUT", "/api/trades/modify/" + id, {{"stopLoss", 1.0972}}, m_token).status,
        200);
    m_window->session()->refreshOpenTrades();
    QTRY_VERIFY_WITH_TIMEOUT(
        summary().endsWith(u"<span style='color:#ff4a4a'>Open&nbsp;risk:&nbsp;1,000.00</span>"),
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
        // 650 at the stop and 35 of commission.
        QCOMPARE(dialog->findChild<QLabel *>(u"stopLossRisk"_qs)->text(),
                 u"Buy: loss at stop 685.00 USD (1.37 % of balance) — more than the daily loss "
                 u"left (530.00 USD)"_qs);

        QString question;
        answerQuestion(confirm ? QMessageBox::Yes : QMessageBox::No, &question);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"buy"_qs), Qt::LeftButton);
        QCOMPARE(question, u"At its stop this order would lose 685.00 USD, more than the daily "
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
             QStringList{u"Expert: Order refused: At its stop this order would lose 685.00 USD, "
                         u"more than the daily loss left (530.00 USD)."_qs});
    // And the chart it runs on says so.
    m_window->openChart(u"EURUSD"_qs);
    QVERIFY(m_window->activeChart());
    m_window->onExpertOrder(QJsonObject{{"symbol", "EURUSD"},
                                        {"type", "BUY"},
                                        {"lotSize", 5},
                                        {"orderKind", "MARKET"},
                                        {"stopLoss", 1.0970}});
    QCOMPARE(m_window->activeChart()->notices()->texts(),
             QStringList{u"Order refused: At its stop this order would lose 685.00 USD, more "
                         u"than the daily loss left (530.00 USD)."_qs});
    QTest::qWait(200);
    QCOMPARE(openTrades(accountId(1)).size(), 1);

    // The one-click panel tells what a pip costs at its volume.
    OneClickPanel *panel = m_window->activeChart()->oneClickPanel();
    QCOMPARE(panel->pipValueTooltip(), u"One pip at 0.01 lots: 0.10 USD"_qs);
    panel->lotsBox()->setValue(2.5);
    QCOMPARE(panel->pipValueTooltip(), u"One pip at 2.50 lots: 25.00 USD"_qs);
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
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Reconnecting in"), 5000);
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
    // Not every desktop shows the tray: the window says it too.
    QCOMPARE(m_window->notices()->texts(),
             QStringList{u"While disconnected: 1 position closed"_qs});
}

void TestMainWindowSafety::failedAccountShowsANoticeAndBlocksSending()
{
    startSessionOn(1);
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    m_window->openOrderDialog();
    OrderDialog *dialog = m_window->findChild<OrderDialog *>();
    QVERIFY(dialog);
    auto *buy = dialog->findChild<QPushButton *>(u"buy"_qs);
    QVERIFY(buy->isEnabled());
    QVERIFY(chart->oneClickPanel()->buyButton()->isEnabled());

    QVERIFY(m_sim->control(u"set_account"_qs,
                           {{u"accountId"_qs, accountId(1)}, {u"status"_qs, u"FAILED"_qs}}));
    // One notice in the window, not only in the tray.
    const QString notice = u"Korvane 50K — Challenge 1/2 failed: it breached its risk limit and "
                           u"was closed. No orders can be sent on it."_qs;
    QTRY_COMPARE_WITH_TIMEOUT(m_window->notices()->texts(), QStringList{notice}, 5000);
    QCOMPARE(m_window->notices()->label(u"account"_qs)->accessibleName(), notice);
    // Sending is off where the trader would send, and says why.
    const QString reason = u"Account is not active (Failed)"_qs;
    QVERIFY(!chart->oneClickPanel()->buyButton()->isEnabled());
    QVERIFY(!chart->oneClickPanel()->sellButton()->isEnabled());
    QVERIFY(chart->oneClickPanel()->pipValueTooltip().startsWith(reason + u'\n'));
    QVERIFY(!buy->isEnabled());
    QCOMPARE(buy->toolTip(), reason);
    QCOMPARE(dialog->findChild<QLabel *>(u"sendNotice"_qs)->text(), reason);
    // "Failed" in place of the rule figures.
    QTRY_VERIFY_WITH_TIMEOUT(summary().endsWith(u"<span style='color:#ff4a4a'>Failed</span>"),
                             5000);
    QVERIFY(!summary().contains(u"Daily"));

    // A one-click order asked for all the same is refused here, visibly.
    const LogModel *journal = m_window->terminalPane()->journalLog();
    const qsizetype from = journal->lineCount();
    m_window->onQuickTrade(u"EURUSD"_qs, u"BUY"_qs, 0.01);
    QCOMPARE(lines(journal, from),
             QStringList{u"Trade: One-click order failed: Account is not active (Failed)"_qs});
    QCOMPARE(chart->notices()->texts(),
             QStringList{u"One-click order failed: Account is not active (Failed)"_qs});

    // The notice is there once, however often the accounts are reloaded.
    m_window->session()->refreshAccounts();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session()->loading(), 5000);
    QCOMPARE(m_window->notices()->texts().size(), 1);
}

void TestMainWindowSafety::refusalsAreShownWhereTheyWereSent()
{
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    const QJsonObject order{{"accountId", accountId(4)},
                            {"symbol", "EURUSD"},
                            {"lotSize", 0.1},
                            {"orderKind", "MARKET"},
                            {"type", "BUY"}};
    QCOMPARE(m_sim->request("POST", "/api/trades/place", order, m_token).status, 201);
    startSessionOn(4);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->session()->openTrades().size(), 1, 5000);
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    QVERIFY(m_sim->control(u"set_market"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"open"_qs, false}}));
    // Prices flow (the panel takes orders only then), the market refuses them.
    QVERIFY(m_sim->control(u"resume_prices"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(chart->oneClickPanel()->buyButton()->isEnabled(), 5000);

    m_sounds.clear();
    QTest::mouseClick(chart->oneClickPanel()->buyButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(chart->notices()->texts(),
                              QStringList{u"One-click order failed: Market closed"_qs}, 5000);
    QVERIFY(chart->notices()->isVisibleTo(chart));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});

    // A close from the Trade list is refused in the Toolbox.
    QTimer menuWatch;
    menuWatch.setInterval(20);
    connect(&menuWatch, &QTimer::timeout, this, [&menuWatch] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuWatch.stop();
            menu->setActiveAction(menu->actions().first()); // "Close Position"
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    menuWatch.start();
    QString question;
    answerQuestion(QMessageBox::Yes, &question);
    // A copy: the lists are reloaded while the menu is open.
    const TradeRecord position = m_window->session()->openTrades().first();
    emit m_window->terminalPane()->tradeContextMenu(QPoint(100, 100), position);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->terminalPane()->notices()->texts(),
                              QStringList{u"Close failed: Market closed"_qs}, 5000);
}

void TestMainWindowSafety::everyPathAsksBeforeTheDayIsUsedUp()
{
    loseAMorning();
    startSessionOn(1);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(u"left:&nbsp;530.00"), 5000);
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    // 5 lots are 50 USD a pip and pay 35 of commission: 9.9 pips take the day's 530.
    const QString moves = u"The daily loss left is used up by a move of 9.9 pips.\n\n"
                          u"Send it anyway?"_qs;

    // The order dialog without a stop.
    m_window->openOrderDialog();
    OrderDialog *dialog = m_window->findChild<OrderDialog *>();
    QVERIFY(dialog);
    auto *symbols = dialog->findChild<QComboBox *>(u"symbolBox"_qs);
    symbols->setCurrentIndex(symbols->findData(u"EURUSD"_qs));
    dialog->findChild<QDoubleSpinBox *>(u"volume"_qs)->setValue(5);
    QVERIFY(dialog->findChild<QLabel *>(u"stopLossRisk"_qs)
                ->text()
                .endsWith(u"\nThe daily loss left is used up by a move of 9.9 pips"));
    QString question;
    answerQuestion(QMessageBox::No, &question);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"buy"_qs), Qt::LeftButton);
    QCOMPARE(question, moves);
    dialog->close();
    QTRY_VERIFY(!m_window->findChild<OrderDialog *>());

    // The one-click panel asks the same; declined, nothing goes.
    chart->oneClickPanel()->lotsBox()->setValue(5);
    question.clear();
    answerQuestion(QMessageBox::No, &question);
    QTest::mouseClick(chart->oneClickPanel()->buyButton(), Qt::LeftButton);
    QCOMPARE(question, moves);
    QTest::qWait(200);
    QCOMPARE(openTrades(accountId(1)).size(), 1);

    // The modify dialog asks as the dragged stop does.
    const TradeRecord position = m_window->session()->openTrades().first();
    m_window->onTradeDoubleClicked(position);
    auto *modify = m_window->findChild<ModifyDialog *>();
    QVERIFY(modify);
    auto *stop = modify->findChild<QLineEdit *>(u"stopLoss"_qs);
    stop->setText(u"1.0960"_qs);
    question.clear();
    answerQuestion(QMessageBox::No, &question);
    QTest::mouseClick(modify->findChild<QPushButton *>(u"modify"_qs), Qt::LeftButton);
    QCOMPARE(question, u"At its stop this order would lose 2,200.00 USD, more than the daily "
                       u"loss left (530.00 USD).\n\nSend it anyway?"_qs);
    QVERIFY(modify->isVisible());
    modify->close();

    // Turned off for one-click orders, the panel says so and sends without asking (a click
    // later than a double-click's second, which the panel ignores).
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    whenModal<QMessageBox>([](QMessageBox *box) {
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(chart->oneClickPanel()->buyButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(openTrades(accountId(1)).size(), 2, 5000);
    QVERIFY(!m_window->ruleGuard()->oneClickAsks());
    QVERIFY(chart->oneClickPanel()->pipValueTooltip().endsWith(
        u"\nOne-click orders are sent without the daily loss question"));
    auto *setting = m_window->findChild<QAction *>(u"oneClickQuestionAction"_qs);
    QVERIFY(!setting->isChecked());
    setting->setChecked(true);
    QVERIFY(m_window->ruleGuard()->oneClickAsks());
}

void TestMainWindowSafety::dialogHeadroomFollowsALosingPosition()
{
    loseAMorning();
    startSessionOn(1);
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(u"left:&nbsp;530.00"), 5000);
    m_window->openOrderDialog();
    OrderDialog *dialog = m_window->findChild<OrderDialog *>();
    QVERIFY(dialog);
    auto *symbols = dialog->findChild<QComboBox *>(u"symbolBox"_qs);
    symbols->setCurrentIndex(symbols->findData(u"EURUSD"_qs));
    const auto readout = [dialog] {
        return dialog->findChild<QLabel *>(u"stopLossRisk"_qs)->text();
    };
    QVERIFY(readout().contains(u"(daily loss left 530.00 USD)"));

    // The position loses 2 pips more (200 on 10 lots): the summary and the open dialog agree.
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.0980}}));
    QTRY_VERIFY_WITH_TIMEOUT(summary().contains(u"left:&nbsp;330.00"), 5000);
    QVERIFY2(readout().contains(u"(daily loss left 330.00 USD)"), qPrintable(readout()));
}

QTEST_MAIN(TestMainWindowSafety)
#include "test_mainwindowsafety.moc"
