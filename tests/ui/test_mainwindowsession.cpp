#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "lines.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/wsclient.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "simprocess.h"
#include "simwindowtest.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace {

struct Notice
{
    QString title;
    QString message;
    QSystemTrayIcon::MessageIcon icon;
};

} // namespace

// The session as the window shows it, against the real simulator: accounts in the selector,
// trades, feed events and indicators. The model's own rules are tested in tests/session.
class TestMainWindowSession : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loginLoadsAccountsAndFeed();
    void previousSelectionSurvivesRefresh();
    void ordersEvents_data();
    void ordersEvents();
    void accountEvents_data();
    void accountEvents();
    void connectionAndTraffic();
    void sessionExpiry();
    void listFailures_data();
    void tradesUpdateOfAnotherAccount();
    void navigatorSelectsTheAccount();
    void listFailures();

private:
    QComboBox *combo() const { return m_window->findChild<QComboBox *>(u"accountCombo"_qs); }
    QString labelText(const char *name) const
    {
        return m_window->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    bool feedConnected() const { return labelText("connectionLabel").contains(u"Connected —"); }

    QList<SoundKind> m_sounds;
    QList<Notice> m_notices;
};

void TestMainWindowSession::initTestCase()
{
    setSoundObserver([this](SoundKind kind) { m_sounds << kind; });
    TrayNotifier::setObserver(
        [this](const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon) {
            // The news calendar warns on its own schedule; those are not the session's.
            if (!title.startsWith(u"Upcoming News"))
                m_notices << Notice{title, message, icon};
        });
}

void TestMainWindowSession::cleanupTestCase()
{
    setSoundObserver({});
    TrayNotifier::setObserver({});
}

void TestMainWindowSession::init()
{
    startSimulator();
    m_sounds.clear();
    m_notices.clear();
}

void TestMainWindowSession::cleanup()
{
    stopSimulator();
}

void TestMainWindowSession::loginLoadsAccountsAndFeed()
{
    startSession();
    QCOMPARE(labelText("userLabel"), SimProcess::demoEmail());
    QVERIFY(lines(m_window->terminalPane()->journalLog())
                .contains(u"Auth: Logged in as %1 on %2"_qs.arg(SimProcess::demoEmail(),
                                                                m_sim->baseUrl())));

    // Label, status and balance with thousands separators, two spaces around the brackets.
    QCOMPARE(combo()->count(), 5);
    QVERIFY(combo()->itemText(0).startsWith(u"Real  [ACTIVE]  "_qs));
    const QRegularExpression entry(u"^.+  \\[[A-Z]+\\]  -?[0-9]{1,3}(,[0-9]{3})*\\.[0-9]{2}$"_qs);
    for (int i = 0; i < combo()->count(); ++i)
        QVERIFY2(entry.match(combo()->itemText(i)).hasMatch(), qPrintable(combo()->itemText(i)));
    QVERIFY(combo()->itemText(1).endsWith(u"  [ACTIVE]  50,000.00"_qs));
    QCOMPARE(combo()->itemData(1).toString(), accountId(1));
    QVERIFY(combo()->itemText(4).startsWith(u"Demo  ["_qs));

    // The first active account that is no wallet.
    QCOMPARE(combo()->currentIndex(), 1);
    QCOMPARE(m_window->currentAccountId(), accountId(1));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->terminalPane()->summaryLabel()->text().contains(u"50,000.00"), 5000);

    // The feed's hello fills Market Watch and enables the commands that need symbols.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->marketWatch()->selectedSymbol().isEmpty(), 10000);
    QCOMPARE(m_window->marketWatch()->symbolList()->topLevelItemCount(), 12);
    QTRY_VERIFY(feedConnected());
}

void TestMainWindowSession::previousSelectionSurvivesRefresh()
{
    startSession();
    combo()->setCurrentIndex(4);
    QCOMPARE(m_window->currentAccountId(), accountId(4));

    // The selected account fails; the refresh that follows keeps it selected.
    QVERIFY(m_sim->control(u"set_account"_qs,
                           {{u"accountId"_qs, accountId(4)}, {u"status"_qs, u"FAILED"_qs}}));
    m_window->onAccountUpdated({accountId(4), u"FAILED"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(combo()->itemText(4).contains(u"[FAILED]"), 5000);
    QCOMPARE(combo()->currentIndex(), 4);
    QCOMPARE(m_window->currentAccountId(), accountId(4));
}

void TestMainWindowSession::ordersEvents_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QList<SoundKind>>("expectedSounds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const QString account = u"a1b2c3d4e5f6"_qs;
    auto event = [&account](bool filled, const QString &reason) {
        return QJsonObject{{u"type"_qs, u"orders_changed"_qs},
                           {u"accountId"_qs, account},
                           {u"filled"_qs, filled},
                           {u"closeReason"_qs, reason}};
    };
    QTest::newRow("pending order filled") << event(true, QString())
                                          << QStringList{u"Trade: Orders changed — refreshing"_qs,
                                                         u"Execution: Pending order filled"_qs}
                                          << QList<SoundKind>{SoundFill} << u"Order Filled"_qs
                                          << u"A pending order on a1b2c3d4 was filled."_qs;
    QTest::newRow("take profit") << event(false, u"TP"_qs)
                                 << QStringList{u"Trade: Orders changed (TP) — refreshing"_qs,
                                                u"Execution: Position closed (TP)"_qs}
                                 << QList<SoundKind>{SoundFill} << u"Position Closed (TP)"_qs
                                 << u"A position hit its TP."_qs;
    QTest::newRow("stop loss") << event(false, u"SL"_qs)
                               << QStringList{u"Trade: Orders changed (SL) — refreshing"_qs,
                                              u"Execution: Position closed (SL)"_qs}
                               << QList<SoundKind>{SoundFill} << u"Position Closed (SL)"_qs
                               << u"A position hit its SL."_qs;
    QTest::newRow("other close reason")
        << event(false, u"STOP_OUT"_qs)
        << QStringList{u"Trade: Orders changed (STOP_OUT) — refreshing"_qs,
                       u"Execution: Position closed (STOP_OUT)"_qs}
        << QList<SoundKind>{SoundClose} << QString() << QString();
    QTest::newRow("state change only") << event(false, QString())
                                       << QStringList{u"Trade: Orders changed — refreshing"_qs,
                                                      u"Execution: Order state changed"_qs}
                                       << QList<SoundKind>{} << QString() << QString();
}

void TestMainWindowSession::ordersEvents()
{
    QFETCH(QJsonObject, event);
    QFETCH(QStringList, expectedLines);
    QFETCH(QList<SoundKind>, expectedSounds);
    QFETCH(QString, title);
    QFETCH(QString, message);

    startSession();
    QTRY_VERIFY_WITH_TIMEOUT(feedConnected(), 10000);
    const TerminalPane *pane = m_window->terminalPane();
    const qsizetype journalFrom = pane->journalLog()->lineCount();
    const qsizetype expertsFrom = pane->expertsLog()->lineCount();
    m_sounds.clear();
    m_notices.clear();

    // Through the simulator's feed, as the server would send it.
    QVERIFY(m_sim->control(
        u"feed_raw"_qs,
        {{u"text"_qs, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact))}}));
    QTRY_VERIFY_WITH_TIMEOUT(pane->expertsLog()->lineCount() > expertsFrom, 5000);
    QStringList seen = lines(pane->journalLog(), journalFrom).filter(u"Trade: "_qs);
    seen << lines(pane->expertsLog(), expertsFrom);
    QCOMPARE(seen, expectedLines);
    QCOMPARE(m_sounds, expectedSounds);
    if (title.isEmpty()) {
        QVERIFY(m_notices.isEmpty());
    } else {
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices.constFirst().title, title);
        QCOMPARE(m_notices.constFirst().message, message);
        QCOMPARE(m_notices.constFirst().icon, QSystemTrayIcon::Information);
    }
}

void TestMainWindowSession::accountEvents_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QList<SoundKind>>("expectedSounds");
    QTest::newRow("failed") << u"FAILED"_qs << u"Account Failed"_qs
                            << u"An account breached its risk limit and was closed."_qs
                            << int(QSystemTrayIcon::Critical) << QList<SoundKind>{SoundError};
    QTest::newRow("passed") << u"PASSED"_qs << u"Challenge Passed"_qs
                            << u"An account passed its target — pending review."_qs
                            << int(QSystemTrayIcon::Information) << QList<SoundKind>{};
    QTest::newRow("other") << u"SUSPENDED"_qs << QString() << QString() << 0 << QList<SoundKind>{};
}

void TestMainWindowSession::accountEvents()
{
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QList<SoundKind>, expectedSounds);

    startSession();
    QTRY_VERIFY_WITH_TIMEOUT(feedConnected(), 10000);
    const LogModel *journal = m_window->terminalPane()->journalLog();
    const qsizetype from = journal->lineCount();
    m_sounds.clear();
    m_notices.clear();

    const QJsonObject event{{u"type"_qs, u"account_update"_qs},
                            {u"accountId"_qs, accountId(2)},
                            {u"status"_qs, status}};
    QVERIFY(m_sim->control(
        u"feed_raw"_qs,
        {{u"text"_qs, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact))}}));
    const QString line = u"Account: Account %1 status changed to %2"_qs.arg(accountId(2), status);
    QTRY_VERIFY_WITH_TIMEOUT(lines(journal, from).contains(line), 5000);
    QCOMPARE(m_sounds, expectedSounds);
    if (title.isEmpty()) {
        QVERIFY(m_notices.isEmpty());
    } else {
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices.constFirst().title, title);
        QCOMPARE(m_notices.constFirst().message, message);
        QCOMPARE(int(m_notices.constFirst().icon), icon);
    }
}

void TestMainWindowSession::connectionAndTraffic()
{
    buildWindow();
    const QString server = m_sim->baseUrl();
    QCOMPARE(labelText("connectionLabel"),
             u"<span style='color:#ff6b6b'>●</span> Disconnected — "_qs + server);

    WsClient::Timings fast = m_window->feedClient()->timings();
    fast.pingIntervalMs = 200;
    m_window->feedClient()->setTimings(fast);
    signIn();

    const QRegularExpression connected(
        u"^<span style='color:#26d367'>●</span> Connected — \\Q%1\\E \\([0-9]+ ms\\)$"_qs.arg(
            server));
    QTRY_VERIFY_WITH_TIMEOUT(connected.match(labelText("connectionLabel")).hasMatch(), 10000);
    const QRegularExpression traffic(u"^<span style='color:#26d367'>●</span> [0-9]+ / 0 Kb$"_qs);
    QVERIFY2(traffic.match(labelText("trafficLabel")).hasMatch(),
             qPrintable(labelText("trafficLabel")));

    // After a loss the latency is gone until the next pong.
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 3000}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(labelText("connectionLabel"),
                              u"<span style='color:#ff6b6b'>●</span> Disconnected — "_qs + server,
                              5000);
}

void TestMainWindowSession::sessionExpiry()
{
    startSession();
    const LogModel *journal = m_window->terminalPane()->journalLog();
    const qsizetype from = journal->lineCount();
    const QString selected = accountId(1);
    QTRY_VERIFY_WITH_TIMEOUT(feedConnected(), 10000);
    QVERIFY(m_sim->control(u"expire_tokens"_qs));
    // One event, several failing reloads (accounts, trades, history).
    m_window->onOrdersChanged({selected, false, QString()});
    const QString expiry =
        u"Auth: Session expired — please restart the terminal and log in again."_qs;
    QTRY_VERIFY_WITH_TIMEOUT(lines(journal, from).contains(expiry), 5000);
    // The expiry line is the 401's only trace, written once; the feed is closed and stays so.
    QTRY_VERIFY_WITH_TIMEOUT(!feedConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_sim->controlAnswer(u"status"_qs).body.object().value(u"feedClients"_qs).toInt(), 0, 5000);
    QTest::qWait(2500); // longer than the first retry would wait
    const QStringList after = lines(journal, from);
    QCOMPARE(after.count(expiry), 1);
    QVERIFY(after.filter(u"Failed to load"_qs).isEmpty());
    QVERIFY2(after.filter(u"Connecting to"_qs).isEmpty(), qPrintable(after.join(u'\n')));
    QVERIFY(after.contains(u"Network: Feed closed"_qs));
    QCOMPARE(m_sim->controlAnswer(u"status"_qs).body.object().value(u"feedClients"_qs).toInt(), 0);
    // The failed reload leaves the accounts on screen.
    QCOMPARE(combo()->count(), 5);
    QCOMPARE(m_window->currentAccountId(), selected);
}

void TestMainWindowSession::listFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    const QString expiry =
        u"Auth: Session expired — please restart the terminal and log in again."_qs;
    QTest::newRow("accounts refused") << u"/api/accounts"_qs << 401 << expiry;
    QTest::newRow("accounts failing")
        << u"/api/accounts"_qs << 500 << u"Network: Failed to load accounts: Injected failure"_qs;
    QTest::newRow("positions refused") << u"/api/trades/open"_qs << 401 << expiry;
    QTest::newRow("positions failing")
        << u"/api/trades/open"_qs << 500 << u"Network: Failed to load trades: Injected failure"_qs;
}

void TestMainWindowSession::listFailures()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, expected);

    startSession();
    QTRY_VERIFY_WITH_TIMEOUT(feedConnected(), 10000);
    // The reloads of the feed's hello are over.
    QTest::qWait(500);
    const QString selected = m_window->currentAccountId();
    const LogModel *journal = m_window->terminalPane()->journalLog();
    const qsizetype from = journal->lineCount();
    QVERIFY(m_sim->control(
        u"fail_next"_qs, {{u"path"_qs, path}, {u"status"_qs, status}, {u"method"_qs, u"GET"_qs}}));
    if (path == u"/api/accounts")
        m_window->onAccountUpdated({selected, u"ACTIVE"_qs});
    else
        m_window->onAccountSelected(combo()->currentIndex());

    auto failures = [&] {
        QStringList out;
        for (const QString &line : lines(journal, from)) {
            if (line.contains(u"Failed to load") || line.contains(u"Session expired"))
                out << line;
        }
        return out;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!failures().isEmpty(), 5000);
    QTest::qWait(300);
    QCOMPARE(failures(), QStringList{expected});
    // The previous lists stay.
    QCOMPARE(combo()->count(), 5);
    QCOMPARE(m_window->currentAccountId(), selected);
}

void TestMainWindowSession::tradesUpdateOfAnotherAccount()
{
    startSession();
    const QLabel *summary = m_window->terminalPane()->summaryLabel();
    QTRY_VERIFY_WITH_TIMEOUT(summary->text().contains(u"50,000.00"), 5000);
    QTest::qWait(300);
    const QString before = summary->text();

    auto row = [](const QString &account, double pnl) {
        return QJsonObject{{u"id"_qs, u"t-1"_qs}, {u"accountId"_qs, account}, {u"pnl"_qs, pnl}};
    };
    m_window->onTradesUpdated(
        TradeProfit::readAll(QJsonArray{row(accountId(3), 1234.5), row(QString(), 99.0)}));
    QCOMPARE(summary->text(), before);

    m_window->onTradesUpdated(
        TradeProfit::readAll(QJsonArray{row(m_window->currentAccountId(), 1234.5)}));
    QVERIFY(summary->text() != before);
    QVERIFY(summary->text().contains(u"51,234.50"));
}

void TestMainWindowSession::navigatorSelectsTheAccount()
{
    startSession();
    emit m_window->navigator()->accountActivated(accountId(3));
    QCOMPARE(combo()->currentIndex(), 3);
    QCOMPARE(m_window->currentAccountId(), accountId(3));
    // An id the selector does not hold changes nothing.
    emit m_window->navigator()->accountActivated(u"no-such-account"_qs);
    QCOMPARE(combo()->currentIndex(), 3);
    QCOMPARE(m_window->currentAccountId(), accountId(3));
}

QTEST_MAIN(TestMainWindowSession)
#include "test_mainwindowsession.moc"
