// The feed client against the real simulator: greeting, prices, pings, frames that carry
// nothing, and reconnection with back-off when the simulator drops, refuses or goes away.
#include "base/settingsstore.h"
#include "feedspies.h"
#include "net/wsclient.h"
#include "selfsignedcertificate.h"
#include "simprocess.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <chrono>
#include <optional>
#include <utility>

namespace {

// Every signal of the client except the traffic counter, for "nothing else was emitted".
struct QuietSpies
{
    // A spy counts from the moment it is built, so the tests construct this after the greeting and
    // after the price ticks have drained. Built earlier, it would count the connection's own
    // signals as well.
    explicit QuietSpies(WsClient *c)
        : connected(c, &WsClient::connected), disconnected(c, &WsClient::disconnected),
          hello(c, &WsClient::helloReceived), prices(c, &WsClient::quotesUpdated),
          trades(c, &WsClient::tradesUpdated), orders(c, &WsClient::ordersChanged),
          account(c, &WsClient::accountUpdated), latency(c, &WsClient::latencyChanged),
          log(c, &WsClient::logMessage)
    {
    }
    // One sum answers two questions: a total of 1 means the expected signal came and none of the
    // other spied ones did, and 0 means the client stayed silent.
    qsizetype total() const
    {
        return connected.size() + disconnected.size() + hello.size() + prices.size() +
               trades.size() + orders.size() + account.size() + latency.size() + log.size();
    }
    QSignalSpy connected, disconnected, hello, prices, trades, orders, account, latency, log;
};

} // namespace

// One simulator process serves the whole class, while each test creates its own client on the
// stack and drives faults, pauses and hand-written frames through m_sim.control(). A test may
// leave a fault or a pause behind, because init() clears both before the next one. Spies are
// mostly attached after startGreeted(), so their counts start at zero on a connection that is
// already up.
class TestWsClientSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void greetingAndPrices();
    void pingMeasuresLatency();
    void eventsDispatched_data();
    void eventsDispatched();
    void framesWithoutMeaningOnlyCount_data();
    void framesWithoutMeaningOnlyCount();
    void implausiblePricesAreRefused_data();
    void implausiblePricesAreRefused();
    void backOffThroughRefusalThenReset();
    void reconnectNowCutsTheWaitShort();
    void reconnectsAfterSimulatorRestart();
    void untrustedCertificateNeverAccepted();

private:
    // Starts a client and waits for the simulator's greeting.
    bool startGreeted(WsClient &client);

    // Declared before the simulator, so it is constructed first and destroyed last.
    TestEnv m_env;
    // No periodic profit updates: the frames a test sees are the ones it caused.
    SimProcess m_sim{{QStringLiteral("--trades-interval"), QStringLiteral("3600000")}};
    // Kept so that the tests can check that no Journal line contains it.
    QString m_token;
};

// Runs once before the tests. If a check fails here, Qt Test runs none of the test functions.
void TestWsClientSim::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    // Kept out of the credential store: set before the token arrives.
    SettingsStore::instance().setRemember(false);
    m_token = m_sim.signInTerminal();
    QVERIFY(!m_token.isEmpty());
}

// Qt Test calls this before every test function and again before every data row. The rows that
// pause prices therefore each start with prices flowing, and a refusal still running from one test
// cannot reach the next.
void TestWsClientSim::init()
{
    QVERIFY(m_sim.control(QStringLiteral("clear_faults")));
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
}

// The spy is attached before start(), so the greeting cannot slip past it. Returns false if none
// comes within 10 s; callers wrap the call in QVERIFY, because a failed check inside a helper
// would leave only the helper and not the test.
bool TestWsClientSim::startGreeted(WsClient &client)
{
    QSignalSpy hello(&client, &WsClient::helloReceived);
    client.start();
    return hello.wait(10000);
}

void TestWsClientSim::greetingAndPrices()
{
    WsClient client;
    QSignalSpy up(&client, &WsClient::connected);
    QSignalSpy hello(&client, &WsClient::helloReceived);
    QSignalSpy prices(&client, &WsClient::quotesUpdated);
    QSignalSpy traffic(&client, &WsClient::trafficChanged);
    // All spies are in place before start(), since the very first log line and the single
    // connected signal are checked below.
    QSignalSpy log(&client, &WsClient::logMessage);
    // Each price frame carries when it was read off the socket: after the start, before its
    // delivery, later than the frame before.
    const auto steadyNs = [] {
        // A steady clock does not jump when the system time is changed. The comparisons below make
        // sense only while priceArrivedNs() reports nanoseconds of this same clock.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const qint64 startedNs = steadyNs();
    QList<std::pair<qint64, qint64>> arrivals; // read off the socket, delivered
    // The arrival time is read inside the handler because it belongs to the frame being delivered;
    // read after the wait, it would tell only about the latest frame.
    connect(&client, &WsClient::quotesUpdated, this, [&] {
        arrivals.append({client.priceArrivedNs(), steadyNs()});
    });
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 10000);
    QCOMPARE(up.size(), 1);

    // A spy stores one argument list per emission: the first index picks the emission, the second
    // the argument.
    const FeedHello greeting = hello.at(0).at(0).value<FeedHello>();
    QCOMPARE(greeting.symbols.size(), 12);
    QVERIFY(findQuote(greeting.prices, QStringLiteral("EURUSD")));

    const QStringList lines = messagesOf(log);
    const QString address = QStringLiteral("ws://127.0.0.1:%1/ws/terminal").arg(m_sim.port());
    // Only the first three lines are compared, and their order matters: the attempt, the open
    // connection, then the greeting with its symbol count.
    QCOMPARE(lines.mid(0, 3),
             (QStringList{u"Connecting to " + address + u"...", QStringLiteral("Feed connected"),
                          QStringLiteral("Feed ready — 12 symbols")}));

    // Three frames give two gaps, enough to test that arrival times grow from one frame to the
    // next.
    QTRY_VERIFY_WITH_TIMEOUT(prices.size() >= 3, 5000);
    for (const QList<QVariant> &args : std::as_const(prices)) {
        const PriceQuotes quotes = args.at(0).value<PriceQuotes>();
        QVERIFY(!quotes.isEmpty());
        for (const PriceQuote &quote : quotes) {
            // A quote may name the side that moved only; one naming both is not crossed.
            QVERIFY(quote.bid > 0 || quote.ask > 0);
            // A side that is not named reads as 0, so the comparison is made only with both
            // present. A quote with bid 1.1 and no ask would otherwise fail as 0 >= 1.1.
            if (quote.bid > 0 && quote.ask > 0)
                QVERIFY(quote.ask >= quote.bid);
        }
    }
    // Whatever sides they name, the simulator's prices pass the check as they come.
    QVERIFY(messagesOf(log).filter(QStringLiteral("unusable price")).isEmpty());
    // The spy and the handler listen to the same signal, so equal sizes show that no delivery was
    // missed. It also rules out an empty list before first() is called.
    QCOMPARE(arrivals.size(), prices.size());
    QVERIFY(arrivals.first().first > startedNs);
    for (qsizetype i = 0; i < arrivals.size(); ++i) {
        QVERIFY(arrivals.at(i).first <= arrivals.at(i).second);
        if (i > 0)
            QVERIFY(arrivals.at(i).first > arrivals.at(i - 1).first);
    }

    // The counters follow every frame and the last report matches them.
    QCOMPARE(traffic.last().at(0).toLongLong(), client.receivedBytes());
    // With the default timings no ping is due in a run this short, so zero shows that connecting
    // and receiving add nothing to the sent count.
    QCOMPARE(client.sentBytes(), 0);
    QVERIFY(client.receivedBytes() > 100);
    QVERIFY(m_sim.output().contains(QStringLiteral("FEED")));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(m_token), qPrintable(line));
}

void TestWsClientSim::pingMeasuresLatency()
{
    WsClient client;
    // The 300 must stay small against the 5 s allowed below, or two latency samples would not
    // arrive in time.
    client.setTimings({300, 10000, 30000});
    QSignalSpy latency(&client, &WsClient::latencyChanged);
    QVERIFY(startGreeted(client));
    QTRY_VERIFY_WITH_TIMEOUT(latency.size() >= 2, 5000);
    for (const QList<QVariant> &args : latency) {
        QVERIFY(args.at(0).toInt() >= 0);
        QVERIFY(args.at(0).toInt() < 1000);
    }
    // The numbers fit a ping of 15 bytes, the length of {"type":"ping"}. Two measured pings make
    // at least 30; a third already on its way makes 45, hence a lower bound and a remainder check
    // instead of an exact count.
    QVERIFY(client.sentBytes() >= 30);
    QCOMPARE(client.sentBytes() % 15, 0);
    QVERIFY(client.isConnected());
}

// Each row's payload must be spelled exactly as eventsDispatched() formats it: fields separated by
// single spaces, numbers in Qt's default short form, such as 1.1 and not 1.10.
void TestWsClientSim::eventsDispatched_data()
{
    // The frame, the signal that must carry it, and what that signal carries, read: the
    // "data" member or the whole message.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("payload");
    QTest::newRow("price_update")
        << R"({"type":"price_update","data":{"EURUSD":{"bid":1.1,"ask":1.2}}})"
        << "prices"
        << "EURUSD 1.1 1.2";
    QTest::newRow("trades_update")
        << R"({"type":"trades_update","data":[{"accountId":"a1","id":"t1","pnl":"12.5"}]})"
        << "trades"
        << "a1 t1 12.5";
    // This message and account_update keep their fields beside "type" instead of under "data", so
    // these rows cover the signals built from the whole message.
    QTest::newRow("orders_changed")
        << R"({"type":"orders_changed","accountId":"a1","filled":true,"closeReason":"SL"})"
        << "orders"
        << "a1 filled SL";
    QTest::newRow("account_update")
        << R"({"type":"account_update","accountId":"a1","status":"FAILED"})"
        << "account"
        << "a1 FAILED";
    // A price update that names no prices still emits its signal, with an empty list. That differs
    // from a frame whose prices were all refused, which emits none; see
    // implausiblePricesAreRefused().
    QTest::newRow("price_update without data") << R"({"type":"price_update"})"
                                               << "prices"
                                               << "";
}

void TestWsClientSim::eventsDispatched()
{
    QFETCH(QString, frame);
    QFETCH(QString, signal);
    QFETCH(QString, payload);
    WsClient client;
    QVERIFY(startGreeted(client));
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    // A tick sent just before the pause may still be on its way. Without this wait it could land
    // in the spies and push the total to 2.
    QTest::qWait(300);

    QuietSpies quiet(&client);
    QVERIFY(m_sim.control(QStringLiteral("feed_raw"), {{QStringLiteral("text"), frame}}));
    QTRY_COMPARE(quiet.total(), 1);
    // The check above passes as soon as one signal is in; waiting and comparing again catches a
    // second one that follows it.
    QTest::qWait(100);
    QCOMPARE(quiet.total(), 1);
    // The optional separates two cases that an empty list would merge: no branch matched, which is
    // a failure, and the right signal carrying nothing, which the row without data expects.
    std::optional<QStringList> carried;
    // The size test comes first, so at(0) is not called on an empty spy when the frame went to
    // another signal.
    if (signal == u"prices" && quiet.prices.size() == 1) {
        carried.emplace();
        for (const PriceQuote &quote : quiet.prices.at(0).at(0).value<PriceQuotes>())
            carried->append(u"%1 %2 %3"_qs.arg(quote.symbol).arg(quote.bid).arg(quote.ask));
    } else if (signal == u"trades" && quiet.trades.size() == 1) {
        carried.emplace();
        for (const TradeProfit &row : quiet.trades.at(0).at(0).value<QList<TradeProfit>>())
            carried->append(u"%1 %2 %3"_qs.arg(row.accountId, row.id).arg(row.pnl));
    } else if (signal == u"orders" && quiet.orders.size() == 1) {
        const auto event = quiet.orders.at(0).at(0).value<OrdersChange>();
        carried = QStringList{event.accountId, event.filled ? u"filled"_qs : u"open"_qs,
                              event.closeReason};
    } else if (signal == u"account" && quiet.account.size() == 1) {
        const auto event = quiet.account.at(0).at(0).value<AccountUpdate>();
        carried = QStringList{event.accountId, event.status};
    }
    QVERIFY2(carried, "the frame reached another signal");
    // For the orders row the parts "a1", "filled" and "SL" join to "a1 filled SL". An empty list
    // joins to an empty string, which equals the empty payload.
    QCOMPARE(carried->join(u' '), payload);
}

void TestWsClientSim::framesWithoutMeaningOnlyCount_data()
{
    QTest::addColumn<QString>("frame");
    QTest::newRow("eight characters, not JSON") << "not json";
    QTest::newRow("JSON array") << "[1,2,3]";
    // Would be taken for a second greeting if types were matched without regard to case.
    QTest::newRow("type differs in case") << R"({"type":"Hello","symbols":[]})";
    QTest::newRow("unknown type") << R"({"type":"bogus","data":{}})";
    QTest::newRow("type not a string") << R"({"type":7})";
    // Seven characters but ten bytes in UTF-8: five ASCII characters, two bytes for the plus-minus
    // sign and three for the euro sign. Counting characters instead of bytes would fail on this
    // row.
    QTest::newRow("non-ASCII text") << "prix ±€";
}

void TestWsClientSim::framesWithoutMeaningOnlyCount()
{
    QFETCH(QString, frame);
    WsClient client;
    QVERIFY(startGreeted(client));
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    QTest::qWait(300); // ticks already under way arrive first

    QuietSpies quiet(&client);
    QSignalSpy traffic(&client, &WsClient::trafficChanged);
    const qint64 before = client.receivedBytes();
    QVERIFY(m_sim.control(QStringLiteral("feed_raw"), {{QStringLiteral("text"), frame}}));
    // The traffic report is the only sign that the frame arrived, as everything else is expected
    // to stay quiet. Checking the quiet spies without waiting for it would prove nothing.
    QTRY_COMPARE(traffic.size(), 1);
    QTest::qWait(200);
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(client.receivedBytes() - before, frame.toUtf8().size());
    QCOMPARE(traffic.at(0).at(0).toLongLong(), client.receivedBytes());
    QCOMPARE(quiet.total(), 0);
    QVERIFY(client.isConnected());
}

void TestWsClientSim::implausiblePricesAreRefused_data()
{
    // After the simulator's greeting: the frame, the one Journal line it brings (its start),
    // and the symbols of the prices the frame still hands on.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("handedOn");
    // The value is huge but still a finite double, so it parses as a number and has to be refused
    // for its size. The good GBPUSD price beside it must survive.
    QTest::newRow("a greeting with a huge price")
        << R"({"type":"hello","symbols":[],"prices":{"EURUSD":{"bid":1e308,"ask":1e308},)"
           R"("GBPUSD":{"bid":1.2681,"ask":1.26825}}})"
        << "Ignored an unusable price for EURUSD (bid 1e+308, ask 1e+308)"
        << QStringList{u"GBPUSD"_qs};
    // The expected text stops at "bid 1.0" because the last price moves with the simulator's
    // ticks; only its leading digits are predictable.
    QTest::newRow("a price far above the last")
        << R"({"type":"price_update","data":{"EURUSD":{"bid":9.9e8,"ask":9.9e8},)"
           R"("GBPUSD":{"bid":1.2681,"ask":1.26825}}})"
        << "Ignored an unusable price for EURUSD (bid 9.9e+08, ask 9.9e+08, more than 10 "
           "times from bid 1.0"
        << QStringList{u"GBPUSD"_qs};
    // Against a last bid in the 140s, 1.4952 is more than 90 times too small, well past the limit
    // of 10. It is the only price in the frame, so nothing is left to hand on.
    QTest::newRow("a price far below the last")
        << R"({"type":"price_update","data":{"USDJPY":{"bid":1.4952,"ask":1.4954}}})"
        << "Ignored an unusable price for USDJPY (bid 1.4952, ask 1.4954, more than 10 times "
           "from bid 14"
        << QStringList{};
    // The ask is about 37 percent above the bid. Here the two sides disagree with each other,
    // unlike the two rows above, where the price disagrees with the last one.
    QTest::newRow("an ask far above the bid")
        << R"({"type":"price_update","data":{"AUDUSD":{"bid":0.6583,"ask":0.9}}})"
        << "Ignored an unusable price for AUDUSD (bid 0.6583, ask 0.9, ask far above bid)"
        << QStringList{};
}

void TestWsClientSim::implausiblePricesAreRefused()
{
    QFETCH(QString, frame);
    QFETCH(QString, line);
    QFETCH(QStringList, handedOn);
    WsClient client;
    QVERIFY(startGreeted(client));
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    QTest::qWait(300); // ticks already under way arrive first

    QList<FeedHello> hello;
    connect(&client, &WsClient::helloReceived, this,
            [&hello](const FeedHello &greeting) { hello << greeting; });
    QList<PriceQuotes> prices;
    connect(&client, &WsClient::quotesUpdated, this,
            [&prices](const PriceQuotes &quotes) { prices << quotes; });
    QSignalSpy log(&client, &WsClient::logMessage);
    QSignalSpy traffic(&client, &WsClient::trafficChanged);
    QVERIFY(m_sim.control(QStringLiteral("feed_raw"), {{QStringLiteral("text"), frame}}));
    // Waits on the traffic report because it comes for all the rows, while the price signal is
    // absent when nothing usable is left.
    QTRY_COMPARE(traffic.size(), 1);
    const QStringList ignored = messagesOf(log).filter(u"unusable price"_qs);
    QCOMPARE(ignored.size(), 1);
    QVERIFY2(ignored.first().startsWith(line), qPrintable(ignored.first()));
    // The rest of the frame goes on; a frame left with nothing usable does not.
    PriceQuotes carried;
    if (frame.contains(u"\"hello\""_qs)) {
        QCOMPARE(hello.size(), 1);
        carried = hello.first().prices;
    } else {
        // A frame with no usable price must emit no signal at all, not one with an empty list.
        QCOMPARE(prices.size(), handedOn.isEmpty() ? 0 : 1);
        if (!prices.isEmpty())
            carried = prices.first();
    }
    QStringList symbols;
    for (const PriceQuote &quote : carried)
        symbols << quote.symbol;
    QCOMPARE(symbols, handedOn);
}

void TestWsClientSim::backOffThroughRefusalThenReset()
{
    WsClient client;
    QVERIFY(startGreeted(client));
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy hello(&client, &WsClient::helloReceived);
    QSignalSpy log(&client, &WsClient::logMessage);

    // Refused attempts (the simulator closes them before any greeting) keep doubling the wait:
    // losses at about 0, 1, 3 and 7 s; the refusal is over before the attempt at 15 s.
    QVERIFY(m_sim.control(QStringLiteral("refuse_feed"), {{QStringLiteral("ms"), 9000}}));
    // Started before the drop, so the elapsed time can only be longer than the sum of the waits,
    // not shorter.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_sim.control(QStringLiteral("drop_feed")));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 4, 12000);
    QCOMPARE(retriesOf(lost), (QList<int>{1, 2, 4, 8}));
    // The waits before the fourth loss are 1, 2 and 4 s, 7 s together; the half second less allows
    // for timers that fire slightly early.
    QVERIFY2(clock.elapsed() >= 6500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(hello.size(), 0);

    // The next attempt is accepted and greeted, which resets the chain.
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 12000);
    // The fourth wait of 8 s brings the sum to 15 s, again with some slack. A greeting before 14 s
    // would mean that a wait was cut short.
    QVERIFY(clock.elapsed() >= 14000);
    QVERIFY(m_sim.control(QStringLiteral("drop_feed")));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 5, 5000);
    // Without the reset by the greeting, this fifth loss would carry on the doubling and not go
    // back to 1.
    QCOMPARE(lost.at(4).at(0).toInt(), 1);

    const QStringList lines = messagesOf(log);
    QVERIFY(lines.contains(QStringLiteral("Feed disconnected — retrying in 8s")));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(m_token), qPrintable(line));
}

void TestWsClientSim::reconnectNowCutsTheWaitShort()
{
    WsClient client;
    QVERIFY(startGreeted(client));
    QSignalSpy connecting(&client, &WsClient::connecting);
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy hello(&client, &WsClient::helloReceived);
    // Connected, nothing to cut short.
    client.reconnectNow();
    QCOMPARE(connecting.size(), 0);

    // Longer than the test needs, so the refusal cannot run out by itself; clear_faults ends it at
    // the chosen moment.
    QVERIFY(m_sim.control(QStringLiteral("refuse_feed"), {{QStringLiteral("ms"), 60000}}));
    QVERIFY(m_sim.control(QStringLiteral("drop_feed")));
    // The third loss comes after waits of 1 and 2 s and opens one of 4 s, long enough to be
    // clearly interrupted.
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 3, 12000);
    QCOMPARE(retriesOf(lost).last(), 4);
    QVERIFY(client.retryPending());
    // Must come before reconnectNow(), or the new attempt would be refused like the ones before
    // it.
    QVERIFY(m_sim.control(QStringLiteral("clear_faults")));
    const qsizetype attempts = connecting.size();
    // The attempt starts at once, not after the four seconds.
    client.reconnectNow();
    // No event loop runs between the call and this check, so reconnectNow() has to emit connecting
    // before it returns.
    QCOMPARE(connecting.size(), attempts + 1);
    QVERIFY(!client.retryPending());
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 10000);
    // And only once: the wait it replaced does not start another.
    QTest::qWait(200);
    QCOMPARE(connecting.size(), attempts + 1);
}

void TestWsClientSim::reconnectsAfterSimulatorRestart()
{
    WsClient client;
    QVERIFY(startGreeted(client));
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy hello(&client, &WsClient::helloReceived);
    QSignalSpy log(&client, &WsClient::logMessage);

    // Stopping the process breaks the open connection, which is the first loss; the second is the
    // attempt made a second later with nobody listening.
    m_sim.stop();
    // Attempts against the stopped simulator fail before connecting and still back off.
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 5000);
    QCOMPARE(retriesOf(lost), (QList<int>{1, 2}));
    // The client is told nothing about the restart. It finds the simulator again through its own
    // next attempt, so the address it already uses must still work.
    QVERIFY2(m_sim.restart(), qPrintable(m_sim.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 10000);
    QVERIFY(client.isConnected());
    QVERIFY(messagesOf(log).contains(QStringLiteral("Feed connected")));
}

void TestWsClientSim::untrustedCertificateNeverAccepted()
{
    SelfSignedCertificate certificate;
    // QSKIP leaves the test and reports it as skipped, so a machine without a working openssl does
    // not count as a failure.
    if (!certificate.make())
        QSKIP("openssl could not make a test certificate");
    // A second simulator that speaks TLS; the shared one is left alone.
    SimProcess tls(certificate.simArguments());
    QVERIFY2(tls.start(), qPrintable(tls.lastError()));
    QVERIFY(tls.baseUrl().startsWith(u"https://"));
    SettingsStore &store = SettingsStore::instance();
    // Read before the sign-in to the second simulator, so that the address and token of the shared
    // one can be put back at the end.
    const QString previousUrl = store.storedServerUrl();
    const QString previousToken = store.token();
    QVERIFY(!tls.signInTerminal().isEmpty());

    {
        // A self-signed certificate: the attempt fails with the reason in the Journal, and the
        // chain backs off as for any failure.
        WsClient client;
        QSignalSpy up(&client, &WsClient::connected);
        QSignalSpy lost(&client, &WsClient::disconnected);
        QSignalSpy log(&client, &WsClient::logMessage);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 6000);
        QCOMPARE(retriesOf(lost), (QList<int>{1, 2}));
        // The socket must not get as far as connected, not even briefly before an error.
        QCOMPARE(up.size(), 0);
        const QStringList lines = messagesOf(log);
        QVERIFY2(lines.first().startsWith(u"Connecting to wss://127.0.0.1:"),
                 qPrintable(lines.first()));
        // The two filters are chained, so a single error line has to mention the certificate; two
        // separate lines would not do.
        QVERIFY2(!lines.filter(QStringLiteral("Feed error: "))
                      .filter(QStringLiteral("certificate"), Qt::CaseInsensitive)
                      .isEmpty(),
                 qPrintable(lines.join(u'\n')));
    }
    {
        // Trusted, the same server is fine: the refusal above was the certificate's.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const QSslConfiguration original = config;
        config.addCaCertificates(QSslCertificate::fromPath(certificate.certificatePath()));
        // The default configuration applies to the whole process and is picked up by sockets
        // created later, so it is set before the client exists.
        QSslConfiguration::setDefaultConfiguration(config);
        WsClient client;
        QSignalSpy hello(&client, &WsClient::helloReceived);
        client.start();
        // The result is kept instead of checked at once, because a failing QVERIFY returns
        // immediately and would leave the test certificate trusted for the rest of the process.
        const bool greeted = hello.wait(10000);
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(greeted);
    }
    store.setServerUrl(previousUrl);
    store.setToken(previousToken);
}

// Runs the tests under a QCoreApplication, which gives the event loop that sockets, timers and
// waits need without a display. The include after it brings in the moc output for the Q_OBJECT
// class defined in this source file.
QTEST_GUILESS_MAIN(TestWsClientSim)
#include "test_wsclient_sim.moc"
