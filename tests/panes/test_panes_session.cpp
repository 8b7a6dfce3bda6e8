// The panes fed by a real simulator: the hello fills Market Watch, prices stream into it, a
// position opened through the simulator appears in the Toolbox with a moving profit, an alert
// fires once, and the calendar lists the simulator's events.

#include "panes/alertspane.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/newspane.h"
#include "panes/terminalpane.h"

#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include <memory>

class TestPanesSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void helloFillsMarketWatchAndPricesStream();
    void navigatorListsTheAccounts();
    void openPositionShowsWithMovingProfit();
    void alertFiresOnceWithANotification();
    void calendarListsTheEventsAndWarnsOnce();

private:
    QJsonArray getArray(const QString &path);
    QTreeWidgetItem *marketRow(const QString &symbol) const;

    TestEnv m_env;
    SimProcess m_sim;
    QString m_token;
    QString m_accountId;
    QHash<QString, int> m_digits;
    int m_hellos = 0;
    QStringList m_notes;

    QSystemTrayIcon m_tray;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<WsClient> m_ws;
    std::unique_ptr<MarketWatchWidget> m_marketWatch;
    std::unique_ptr<TerminalPane> m_toolbox;
    std::unique_ptr<NavigatorWidget> m_navigator;
    std::unique_ptr<AlertsPane> m_alerts;
    std::unique_ptr<NewsPane> m_news;
};

void TestPanesSession::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    m_token = m_sim.signInTerminal();
    QVERIFY(!m_token.isEmpty());
    m_accountId = m_sim.accountId(m_token, 1);
    QVERIFY(!m_accountId.isEmpty());
    QVERIFY(m_sim.control(QStringLiteral("set_rate"), {{QStringLiteral("perSecond"), 20}}));

    TrayNotifier::setObserver(
        [this](const QString &title, const QString &message, QSystemTrayIcon::MessageIcon) {
            m_notes.append(title % u" | " % message);
        });
    setSoundObserver([](SoundKind) {});

    m_api = std::make_unique<ApiClient>();
    m_ws = std::make_unique<WsClient>();
    m_marketWatch = std::make_unique<MarketWatchWidget>();
    m_toolbox = std::make_unique<TerminalPane>();
    m_navigator = std::make_unique<NavigatorWidget>();
    m_alerts = std::make_unique<AlertsPane>(&m_tray);
    m_news = std::make_unique<NewsPane>(m_api.get(), &m_tray);

    // The wiring the main window does.
    MarketWatchWidget *marketWatch = m_marketWatch.get();
    TerminalPane *toolbox = m_toolbox.get();
    AlertsPane *alerts = m_alerts.get();
    NewsPane *news = m_news.get();
    connect(m_ws.get(), &WsClient::helloReceived, marketWatch, [=, this](const FeedHello &hello) {
        ++m_hellos;
        m_digits.clear();
        for (const SymbolRecord &symbol : hello.symbols) {
            if (!symbol.name.isEmpty())
                m_digits.insert(symbol.name, symbol.digits);
        }
        marketWatch->setSymbols(hello.symbols);
        marketWatch->updateQuotes(hello.prices);
        QStringList names = m_digits.keys();
        names.sort();
        alerts->setSymbolNames(names);
        news->refresh();
    });
    connect(m_ws.get(), &WsClient::quotesUpdated, marketWatch, &MarketWatchWidget::updateQuotes);
    connect(m_ws.get(), &WsClient::quotesUpdated, toolbox, &TerminalPane::updateQuotes);
    connect(m_ws.get(), &WsClient::quotesUpdated, alerts, &AlertsPane::onQuotes);
    connect(m_ws.get(), &WsClient::tradesUpdated, toolbox,
            [this, toolbox](const QList<TradeProfit> &rows) {
                for (const TradeProfit &row : rows) {
                    if (row.accountId == m_accountId)
                        toolbox->updateTradePnl(row.id, row.pnl);
                }
            });
    connect(m_ws.get(), &WsClient::logMessage, toolbox, &TerminalPane::journal);
    m_ws->start();
}

void TestPanesSession::cleanupTestCase()
{
    m_ws.reset();
    m_news.reset();
    m_api.reset();
    TrayNotifier::setObserver({});
    setSoundObserver({});
}

QJsonArray TestPanesSession::getArray(const QString &path)
{
    QJsonArray result;
    bool done = false;
    m_api->get(path, this, [&](const QJsonDocument &document, const QString &error) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        result = document.array();
        done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 10000); }();
    return result;
}

QTreeWidgetItem *TestPanesSession::marketRow(const QString &symbol) const
{
    const auto rows = m_marketWatch->symbolList()->findItems(symbol, Qt::MatchExactly, 0);
    return rows.isEmpty() ? nullptr : rows.first();
}

void TestPanesSession::helloFillsMarketWatchAndPricesStream()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_marketWatch->symbolList()->topLevelItemCount(), 12, 15000);
    QCOMPARE(m_marketWatch->symbolList()->topLevelItem(0)->text(0), QStringLiteral("EURUSD"));
    QTreeWidgetItem *eurusd = marketRow(QStringLiteral("EURUSD"));
    QVERIFY(eurusd);
    // The hello's prices are shown at once, with the symbol's digits.
    QCOMPARE(eurusd->text(1).section(u'.', 1).size(), 5);
    QCOMPARE(marketRow(QStringLiteral("XAUUSD"))->text(2).section(u'.', 1).size(), 2);
    QVERIFY(eurusd->text(3).endsWith(u'%'));

    // The stream moves prices; a push up colours the bid and shows the up arrow.
    const QString before = eurusd->text(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_marketWatch->symbolList()->topLevelItem(11)->text(1) != QString() &&
                                 eurusd->text(1) != before,
                             15000);
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    const double bid = eurusd->text(1).toDouble();
    QVERIFY(m_sim.control(QStringLiteral("set_price"),
                          {{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                           {QStringLiteral("bid"), bid + 0.002}}));
    QTRY_COMPARE_WITH_TIMEOUT(eurusd->text(1), QString::number(bid + 0.002, 'f', 5), 10000);
    QVERIFY(!eurusd->icon(0).isNull());
    QCOMPARE(eurusd->foreground(1).color().name(), QStringLiteral("#0a63c2"));
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
}

void TestPanesSession::navigatorListsTheAccounts()
{
    m_navigator->setAccounts(AccountRecord::readAll(getArray(ApiPaths::accounts())));
    m_navigator->setActiveAccount(m_accountId);
    QTreeWidgetItem *branch = m_navigator->accountsItem();
    QCOMPARE(branch->childCount(), 5);
    QCOMPARE(branch->child(0)->text(0), QStringLiteral("Real  (2500)"));
    QCOMPARE(branch->child(1)->text(0), QStringLiteral("Korvane 50K — Challenge 1/2  (50000)"));
    QCOMPARE(branch->child(1)->font(0).weight(), QFont::Bold);
    QCOMPARE(branch->child(4)->text(0), QStringLiteral("Demo  (10000)"));
}

void TestPanesSession::openPositionShowsWithMovingProfit()
{
    const SimProcess::Answer placed =
        m_sim.request("POST", ApiPaths::placeOrder(),
                      {{QStringLiteral("accountId"), m_accountId},
                       {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                       {QStringLiteral("type"), QStringLiteral("BUY")},
                       {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                       {QStringLiteral("lotSize"), 1.0}},
                      m_token);
    QVERIFY2(placed.status == 200 || placed.status == 201, placed.raw.constData());

    const QJsonArray open = getArray(ApiPaths::openTrades(m_accountId));
    QCOMPARE(open.size(), 1);
    m_toolbox->setOpenRows(TradeRecord::readAll(open),
                           TradeRecord::readAll(getArray(ApiPaths::pendingTrades(m_accountId))),
                           m_digits);
    m_toolbox->setHistoryRows(TradeRecord::readAll(getArray(ApiPaths::tradeHistory(m_accountId))),
                              m_digits);
    QCOMPARE(m_toolbox->historyList()->topLevelItemCount(), 3);

    QTreeWidget *list = m_toolbox->tradeList();
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    const QString id = open.first().toObject().value(QStringLiteral("id")).toString();
    QCOMPARE(row->text(0), QStringLiteral("EURUSD"));
    QCOMPARE(row->text(1), id.left(8));
    QCOMPARE(row->text(3), QStringLiteral("buy"));
    QCOMPARE(row->text(4), QStringLiteral("1.00"));
    QCOMPARE(row->text(9), QStringLiteral("-7.00"));

    // A price move reaches the current price at once and the profit with the next trades update.
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    const double entry = jsonNumber(open.first().toObject().value(QStringLiteral("entryPrice")));
    QVERIFY(m_sim.control(QStringLiteral("set_price"),
                          {{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                           {QStringLiteral("bid"), entry + 0.003}}));
    QTRY_COMPARE_WITH_TIMEOUT(row->text(8), QString::number(entry + 0.003, 'f', 5), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(row->text(11).remove(u',').toDouble() > 200, 10000);
    QCOMPARE(row->foreground(11).color(), QColor(QStringLiteral("#3ba7ff")));

    QVERIFY(m_sim.control(QStringLiteral("set_price"),
                          {{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                           {QStringLiteral("bid"), entry - 0.003}}));
    QTRY_VERIFY_WITH_TIMEOUT(row->text(11).remove(u',').toDouble() < -200, 10000);
    QCOMPARE(row->foreground(11).color(), QColor(QStringLiteral("#ff4a4a")));
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
}

void TestPanesSession::alertFiresOnceWithANotification()
{
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    const double bid = marketRow(QStringLiteral("GBPUSD"))->text(1).toDouble();
    QVERIFY(bid > 0);
    QVERIFY(m_alerts->symbolNames().contains(QStringLiteral("GBPUSD")));
    QVERIFY(m_alerts->appendAlert(QStringLiteral("GBPUSD"), true, bid + 0.01));
    for (double step : {0.005, 0.02, 0.0, 0.03}) {
        QVERIFY(m_sim.control(QStringLiteral("set_price"),
                              {{QStringLiteral("symbol"), QStringLiteral("GBPUSD")},
                               {QStringLiteral("bid"), bid + step}}));
        QTRY_COMPARE_WITH_TIMEOUT(marketRow(QStringLiteral("GBPUSD"))->text(1),
                                  QString::number(bid + step, 'f', 5), 10000);
    }
    const QStringList fired = m_notes.filter(QStringLiteral("Price Alert"));
    QCOMPARE(fired.size(), 1);
    QVERIFY(fired.first().startsWith(u"Price Alert — GBPUSD | GBPUSD ≥ "));
    QVERIFY(m_alerts->alerts().last().triggered);
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
}

void TestPanesSession::calendarListsTheEventsAndWarnsOnce()
{
    // The hello asked for the news; the simulator's calendar has HIGH events 4 and 11 minutes out.
    QTRY_VERIFY_WITH_TIMEOUT(m_news->list()->topLevelItemCount() > 3, 10000);
    QTreeWidget *list = m_news->list();
    QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("now"));
    const auto warnings = [this] { return m_notes.filter(QStringLiteral("Upcoming News")).size(); };
    QTRY_VERIFY_WITH_TIMEOUT(warnings() >= 1, 10000);
    const int first = warnings();
    m_news->refresh();
    m_news->refresh();
    QTest::qWait(500);
    QCOMPARE(warnings(), first);
    QCOMPARE(m_hellos, 1);
}

QTEST_MAIN(TestPanesSession)
#include "test_panes_session.moc"
