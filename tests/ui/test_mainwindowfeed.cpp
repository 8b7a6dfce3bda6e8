#include "ui/mainwindow.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/pricefreshness.h"
#include "net/wsclient.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simprocess.h"
#include "simwindowtest.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

// The feed's one state as a trader meets it, against the real simulator: a cut feed greys
// every price and disables one-click in the same event that reports it, the first price of the
// new connection lights them again, paused prices give one steady amber state however many
// pongs come, and reconnecting can be asked for at once.
class TestMainWindowFeed : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cutFeedGreysEveryPriceAtOnce();
    void pausedPricesGiveOneSteadyAmberState();
    void reconnectingCanBeAskedForAtOnce();

private:
    // What the trader sees of the prices at one moment.
    struct Shown
    {
        bool marketWatchDim = false;
        QString marketWatchTip;
        bool popupDim = false;
        bool chartLive = true;
        QString chartNotice;
        bool oneClickEnabled = true;
        QString oneClickTip;
        QString summary;
    };
    Shown shown() const;
    void startSessionOn(int accountIndex, int pingMs);
    QString connectionText() const
    {
        return m_window->findChild<QLabel *>(u"connectionLabel"_qs)->text();
    }
    ChartWindow *m_chart = nullptr;
    qint64 m_now = 0;
};

void TestMainWindowFeed::initTestCase()
{
    setSoundObserver([](SoundKind) {});
    TrayNotifier::setObserver(
        [](const QString &, const QString &, QSystemTrayIcon::MessageIcon) {});
}

void TestMainWindowFeed::cleanupTestCase()
{
    setSoundObserver({});
    TrayNotifier::setObserver({});
}

void TestMainWindowFeed::init()
{
    startSimulator();
    m_now = 1000000;
}

void TestMainWindowFeed::cleanup()
{
    m_chart = nullptr;
    stopSimulator();
}

void TestMainWindowFeed::startSessionOn(int accountIndex, int pingMs)
{
    buildWindow();
    m_window->setSafetyClock([this] { return m_now; });
    WsClient::Timings timings = m_window->feedClient()->timings();
    timings.pingIntervalMs = pingMs;
    timings.pongTimeoutMs = 7200000;
    m_window->feedClient()->setTimings(timings);
    signIn();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->hasSymbols(), 10000);
    m_window->session()->selectAccount(accountId(accountIndex));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->hasSummary() &&
                                 m_window->currentAccountId() == accountId(accountIndex) &&
                                 !m_window->session()->loading(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 10000);
    m_window->openChart(u"EURUSD"_qs);
    m_chart = m_window->activeChart();
    QVERIFY(m_chart);
}

TestMainWindowFeed::Shown TestMainWindowFeed::shown() const
{
    Shown s;
    const QColor dim(u"#8a8a8a"_qs);
    const QTreeWidgetItem *row =
        m_window->marketWatch()->symbolList()->findItems(u"EURUSD"_qs, Qt::MatchExactly).value(0);
    s.marketWatchDim = row && row->foreground(1).color() == dim;
    s.marketWatchTip = row ? row->toolTip(1) : QString();
    if (const auto *popup = m_window->findChild<QWidget *>(u"popupPricesWindow"_qs)) {
        const auto *list = popup->findChild<MarketWatchWidget *>()->symbolList();
        const QTreeWidgetItem *popupRow = list->findItems(u"EURUSD"_qs, Qt::MatchExactly).value(0);
        s.popupDim = popupRow && popupRow->foreground(1).color() == dim;
    }
    s.chartLive = m_chart->chart()->pricesLive();
    s.chartNotice = m_chart->chart()->staleNotice();
    s.oneClickEnabled = m_chart->oneClickPanel()->buyButton()->isEnabled() &&
                        m_chart->oneClickPanel()->sellButton()->isEnabled();
    s.oneClickTip = m_chart->oneClickPanel()->pipValueTooltip();
    s.summary = m_window->terminalPane()->summaryLabel()->text();
    return s;
}

void TestMainWindowFeed::cutFeedGreysEveryPriceAtOnce()
{
    startSessionOn(4, 3600000);
    m_window->togglePopupPrices();
    Shown live = shown();
    QVERIFY(!live.marketWatchDim && !live.popupDim && live.chartLive && live.oneClickEnabled);
    QVERIFY(live.chartNotice.isEmpty());

    // What everything shows in the very event that tells the window the feed is gone, and in
    // the one that brings its first price back (the window hears both reports first).
    std::optional<Shown> down;
    std::optional<Shown> back;
    PriceFreshness *freshness = m_window->priceFreshness();
    connect(freshness, &PriceFreshness::stalePricesChanged, this, [&] {
        if (!down && !freshness->pricesLive())
            down = shown();
        else if (down && !back && freshness->pricesLive())
            back = shown();
    });
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 1500}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(down.has_value(), 10000);
    QVERIFY(down->marketWatchDim);
    QVERIFY2(down->marketWatchTip.contains(u"No live prices — as of "),
             qPrintable(down->marketWatchTip));
    QVERIFY(down->popupDim);
    QVERIFY(!down->chartLive);
    QVERIFY(!down->chartNotice.isEmpty());
    QVERIFY(!down->oneClickEnabled);
    QVERIFY(down->oneClickTip.startsWith(u"No live prices\n"));
    QVERIFY(down->summary.contains(u"as of "));
    QVERIFY(connectionText().contains(u"Reconnecting in") ||
            connectionText().contains(u"Disconnected"));
    QCOMPARE(m_chart->oneClickPanel()->buyButton()->accessibleDescription(), u"No live prices"_qs);

    // Live again with the first price of the new connection.
    QTRY_VERIFY_WITH_TIMEOUT(back.has_value(), 20000);
    QVERIFY(!back->marketWatchDim && !back->popupDim && back->chartLive && back->oneClickEnabled);
    QVERIFY(back->chartNotice.isEmpty());
    QVERIFY(!back->summary.contains(u"as of"));
    QVERIFY(connectionText().contains(u"Connected —"));
}

void TestMainWindowFeed::pausedPricesGiveOneSteadyAmberState()
{
    // Pongs every 200 ms all along: the link is alive, only the prices stopped.
    startSessionOn(4, 200);
    int pongs = 0;
    connect(m_window->feedClient(), &WsClient::latencyChanged, this, [&pongs] { ++pongs; });
    QStringList texts;
    const auto record = [&texts, this] {
        if (texts.isEmpty() || texts.last() != connectionText())
            texts.append(connectionText());
    };
    connect(m_window->priceFreshness(), &PriceFreshness::stateChanged, this, record);
    connect(m_window->session(), &SessionModel::connectionChanged, this, record);
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    // Whatever was still on its way arrives; from now on nothing comes (no positions, so no
    // profit updates either).
    QTest::qWait(300);

    m_now += 11000;
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"No prices for 11 s"), 3000);
    QVERIFY(connectionText().contains(u"#ffa726"));
    // From here on every text the indicator shows is recorded.
    texts = QStringList{connectionText()};
    // Every price is stale with it, not only after a minute.
    QVERIFY(shown().marketWatchDim);
    QCOMPARE(m_chart->chart()->priceAge(), 11);
    QCOMPARE(m_chart->chart()->staleNotice(), u"No prices for 11 s"_qs);
    QVERIFY(!shown().oneClickEnabled);

    // A second a step for a while, pongs coming all the time: amber all along, never green.
    const int pongsBefore = pongs;
    for (int step = 0; step < 8; ++step) {
        m_now += 1000;
        QTest::qWait(250);
        QVERIFY2(connectionText().contains(u"#ffa726"), qPrintable(connectionText()));
    }
    QVERIFY2(pongs - pongsBefore >= 3, qPrintable(QString::number(pongs - pongsBefore)));
    for (const QString &text : std::as_const(texts))
        QVERIFY2(text.contains(u"#ffa726") && text.contains(u"No prices for"), qPrintable(text));
    // The next once-a-second check brings the age up to the clock.
    QTRY_COMPARE_WITH_TIMEOUT(m_chart->chart()->priceAge(), 19, 3000);

    m_now += 42000; // a minute without prices: the row's tooltip still says why and since when
    QTRY_COMPARE_WITH_TIMEOUT(m_chart->chart()->priceAge(), 61, 3000);
    QVERIFY(shown().marketWatchTip.contains(u"No live prices — as of "));

    // Prices again: the row, the chart, one-click and the indicator are live again.
    QVERIFY(m_sim->control(u"resume_prices"_qs));
    QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, 1.1}}));
    QTRY_VERIFY_WITH_TIMEOUT(!shown().marketWatchDim, 5000);
    QCOMPARE(m_chart->chart()->priceAge(), 0);
    QVERIFY(shown().oneClickEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 5000);
}

void TestMainWindowFeed::reconnectingCanBeAskedForAtOnce()
{
    startSessionOn(4, 3600000);
    auto *reconnect = m_window->findChild<QAction *>(u"reconnectAction"_qs);
    QVERIFY(reconnect);
    QVERIFY(!reconnect->isEnabled());
    // Refused long enough for the back-off to reach a wait worth cutting short.
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 60000}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Reconnecting in 4 s"), 20000);
    QVERIFY(reconnect->isEnabled());
    auto *label = m_window->findChild<QLabel *>(u"connectionLabel"_qs);
    QCOMPARE(label->toolTip(), u"Reconnect Now"_qs);
    QVERIFY(label->actions().contains(reconnect));

    // A click on the indicator tries at once: the countdown is gone with it.
    QVERIFY(m_sim->control(u"clear_faults"_qs));
    PriceFreshness *freshness = m_window->priceFreshness();
    QCOMPARE(freshness->state(), PriceFreshness::State::Reconnecting);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(freshness->state(), PriceFreshness::State::Disconnected);
    QVERIFY(!reconnect->isEnabled());
    QVERIFY(connectionText().contains(u"Disconnected —"));
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 10000);

    // The menu entry does the same.
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 60000}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(reconnect->isEnabled(), 10000);
    QVERIFY(m_sim->control(u"clear_faults"_qs));
    reconnect->trigger();
    QCOMPARE(freshness->state(), PriceFreshness::State::Disconnected);
    QTRY_VERIFY_WITH_TIMEOUT(connectionText().contains(u"Connected —"), 10000);
}

QTEST_MAIN(TestMainWindowFeed)
#include "test_mainwindowfeed.moc"
