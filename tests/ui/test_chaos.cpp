// The whole terminal against the simulator through a schedule of faults — the feed cut again
// and again, refused for 20 s, a delayed and a dropped order answer, a simulator restart and
// at last an expired token — while orders are placed from the terminal and positions closed on
// the server. Afterwards the terminal's lists must equal the server's, no order may exist
// twice, and the event loop must never have stalled.
#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "net/wsclient.h"
#include "panes/logmodel.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simwindowtest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

QSet<QString> idsOf(const QList<TradeRecord> &trades)
{
    QSet<QString> ids;
    for (const TradeRecord &trade : trades)
        ids.insert(trade.id);
    return ids;
}

// The longest time the event loop went without running a 50 ms timer.
class StallMeter final : public QObject
{
public:
    StallMeter()
    {
        m_clock.start();
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_worst = std::max(m_worst, m_clock.restart()); });
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

} // namespace

class TestChaos : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void faultScheduleLeavesTheListsTrue();

private:
    QJsonArray serverList(const char *list);
    // Places a market buy from the terminal, as the one-click panel does.
    void buyFromTerminal();
    // Waits until the terminal shows exactly the server's open and pending trades.
    bool listsAgree(int timeoutMs);
    qsizetype journalCount(const QString &text) const;
    // The Journal lines that contain text, for a failure message.
    QString journalText(const QString &text) const;

    int m_orders = 0; // trades the server should hold in all, history included
    int m_buys = 0;   // orders sent from the terminal, each answered by one Journal line
};

void TestChaos::initTestCase()
{
    startSimulator();
    m_account = accountId(1);
    // The seeded account may hold positions and history already.
    m_orders = static_cast<int>(serverList("open").size() + serverList("history").size());
}

void TestChaos::cleanupTestCase()
{
    stopSimulator();
}

QJsonArray TestChaos::serverList(const char *list)
{
    return m_sim->trades(m_token, m_account, list);
}

void TestChaos::buyFromTerminal()
{
    m_window->onQuickTrade(u"EURUSD"_qs, u"BUY"_qs, 0.01);
    ++m_orders;
    ++m_buys;
}

bool TestChaos::listsAgree(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            const SessionModel *session = m_window->session();
            return !session->loading() &&
                   idsOf(session->openTrades()) ==
                       idsOf(TradeRecord::readAll(serverList("open"))) &&
                   idsOf(session->pendingTrades()) ==
                       idsOf(TradeRecord::readAll(serverList("pending")));
        },
        timeoutMs);
}

QString TestChaos::journalText(const QString &text) const
{
    const LogModel *log = m_window->terminalPane()->journalLog();
    QStringList found;
    for (qsizetype i = 0; i < log->lineCount(); ++i) {
        if (log->line(i).message.contains(text))
            found << log->line(i).message;
    }
    return found.join(u" | ");
}

qsizetype TestChaos::journalCount(const QString &text) const
{
    const LogModel *log = m_window->terminalPane()->journalLog();
    qsizetype n = 0;
    for (qsizetype i = 0; i < log->lineCount(); ++i)
        n += log->line(i).message.contains(text) ? 1 : 0;
    return n;
}

void TestChaos::faultScheduleLeavesTheListsTrue()
{
    startSession(15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->feedClient()->isConnected(), 15000);
    StallMeter stalls;

    // Orders between feed cuts.
    for (int round = 0; round < 3; ++round) {
        buyFromTerminal();
        QTest::qWait(300);
        QVERIFY(m_sim->control(u"drop_feed"_qs));
        QTest::qWait(1500);
    }
    QVERIFY2(listsAgree(20000), "after the feed cuts");

    // A placement answered late, then one whose answer is lost after the server acted (the
    // network layer may resend it; the Idempotency-Key makes that harmless). Each ends in one
    // line, success or not.
    const qsizetype answered = journalCount(u"One-click"_qs);
    QVERIFY(m_sim->control(u"delay_next"_qs,
                           {{u"path"_qs, u"/api/trades/place"_qs}, {u"ms"_qs, 3000}}));
    buyFromTerminal();
    QVERIFY(m_sim->control(u"drop_after"_qs, {{u"path"_qs, u"/api/trades/place"_qs}}));
    buyFromTerminal();
    QTRY_COMPARE_WITH_TIMEOUT(journalCount(u"One-click"_qs), answered + 2, 30000);

    // Positions closed on the server while the feed is refused for 20 s.
    QVERIFY(m_sim->control(u"refuse_feed"_qs, {{u"ms"_qs, 20000}}));
    QVERIFY(m_sim->control(u"drop_feed"_qs));
    const QJsonArray open = serverList("open");
    QVERIFY(open.size() >= 2);
    for (int i = 0; i < 2; ++i) {
        const QString id = open.at(i).toObject().value(u"id"_qs).toString();
        QCOMPARE(m_sim->request("POST", u"/api/trades/close/"_qs + id, {}, m_token).status, 200);
    }
    buyFromTerminal();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->feedClient()->isConnected(), 60000);
    QVERIFY2(listsAgree(20000), "after the refused feed");

    // A simulator restart keeps accounts, trades and tokens; the terminal reconnects by itself.
    QVERIFY2(m_sim->restart(), qPrintable(m_sim->lastError()));
    buyFromTerminal();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->feedClient()->isConnected(), 60000);
    QVERIFY2(listsAgree(20000), "after the restart");

    // Every order the terminal sent exists exactly once, resends and lost answers included.
    QTRY_COMPARE_WITH_TIMEOUT(journalCount(u"One-click"_qs), m_buys, 30000);
    QVERIFY2(listsAgree(20000), "once every order is answered");
    const int placed = static_cast<int>(serverList("open").size() + serverList("history").size());
    QVERIFY2(placed == m_orders,
             qPrintable(u"%1 on the server, %2 sent; %3"_qs.arg(placed).arg(m_orders).arg(
                 journalText(u"One-click"_qs))));

    // An expired token: one line, the feed closed and left closed.
    QVERIFY(m_sim->control(u"expire_tokens"_qs));
    m_window->session()->refreshAll();
    const QString expired = u"Session expired"_qs;
    QTRY_VERIFY_WITH_TIMEOUT(journalCount(expired) >= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->feedClient()->isConnected(), 15000);
    QTest::qWait(3000);
    QCOMPARE(journalCount(expired), 1);
    QVERIFY(!m_window->feedClient()->isConnected());

    // Under the sanitizers and a loaded machine a frame may take long; seconds would be a hang.
    QVERIFY2(stalls.worstMs() < 3000, qPrintable(QString::number(stalls.worstMs())));
}

QTEST_MAIN(TestChaos)
#include "test_chaos.moc"
