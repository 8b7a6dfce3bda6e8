#include "feedprobe.h"
#include "selfsignedcertificate.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QTest>

// The live feed: greeting, price updates, pong, token refusal and fault injection.
class TestSimFeed final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void helloCarriesSymbolsAndPrices();
    void priceUpdatesCarryOnlyMovedSymbols();
    void pongAnswersPing();
    void refusesBadToken_data();
    void refusesBadToken();
    void dropAndRefuseFeed();
    void rawFrameReachesEveryClient();
    void failAndDelayNextRequest();
    void controlNeedsTheOption();
    void sessionsExpire();
    void tlsServesHttpsAndWss();

private:
    QString feedUrl(const QString &token) const
    {
        return "ws://127.0.0.1:" + QString::number(m_sim.port()) + "/ws/terminal?token=" + token;
    }

    TestEnv m_env;
    SimProcess m_sim;
    QString m_token;
};

void TestSimFeed::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    m_token = m_sim.login();
    QVERIFY(!m_token.isEmpty());
}

void TestSimFeed::helloCarriesSymbolsAndPrices()
{
    FeedProbe probe(feedUrl(m_token));
    const int i = probe.waitFor("hello");
    QVERIFY(i >= 0);
    QCOMPARE(i, 0);
    const QJsonObject hello = probe.messages.at(i);
    const QJsonArray symbols = hello.value("symbols").toArray();
    QCOMPARE(symbols.size(), 12);
    QHash<QString, int> digits;
    QHash<QString, QString> quoteCurrencies;
    for (const QJsonValue v : symbols) {
        const QJsonObject s = v.toObject();
        digits.insert(s.value("name").toString(), s.value("digits").toInt());
        quoteCurrencies.insert(s.value("name").toString(), s.value("quoteCurrency").toString());
        for (const char *m : {"description", "dailyOpen", "contractSize", "commission", "swapLong",
                              "swapShort", "sortOrder"})
            QVERIFY2(s.contains(m), m);
        const QJsonObject p =
            hello.value("prices").toObject().value(s.value("name").toString()).toObject();
        QVERIFY(p.value("bid").toDouble() > 0);
        QVERIFY(p.value("ask").toDouble() > p.value("bid").toDouble());
    }
    QCOMPARE(digits.value("EURUSD"), 5);
    QCOMPARE(digits.value("USDJPY"), 3);
    QCOMPARE(digits.value("XAUUSD"), 2);
    QCOMPARE(digits.value("BTCUSD"), 2);
    QCOMPARE(digits.value("US500"), 2);
    QCOMPARE(quoteCurrencies.value("US500"), QStringLiteral("USD"));
    QCOMPARE(quoteCurrencies.value("EURJPY"), QStringLiteral("JPY"));
    QCOMPARE(quoteCurrencies.value("USDCAD"), QStringLiteral("CAD"));
    // The daily open is the open of the day's candle.
    const QJsonArray day =
        m_sim.request("GET", "/api/candles?symbol=GBPUSD&timeframe=1d&limit=1", {}, m_token)
            .body.array();
    for (const QJsonValue v : symbols)
        if (v.toObject().value("name").toString() == "GBPUSD")
            QCOMPARE(v.toObject().value("dailyOpen").toDouble(),
                     day.first().toObject().value("open").toDouble());
    QVERIFY(m_sim.output().contains("FEED connect"));
    QVERIFY(!m_sim.output().contains(m_token));
}

void TestSimFeed::priceUpdatesCarryOnlyMovedSymbols()
{
    FeedProbe probe(feedUrl(m_token));
    QVERIFY(probe.waitFor("hello") >= 0);
    QHash<QString, QJsonObject> last;
    const QJsonObject prices = probe.messages.first().value("prices").toObject();
    for (auto it = prices.begin(); it != prices.end(); ++it)
        last.insert(it.key(), it.value().toObject());
    int updates = 0;
    int from = 1;
    while (updates < 6) {
        const int i = probe.waitFor("price_update", 5000, from);
        QVERIFY(i >= 0);
        from = i + 1;
        ++updates;
        const QJsonObject data = probe.messages.at(i).value("data").toObject();
        QVERIFY(!data.isEmpty());
        QVERIFY(data.size() < 12 || updates > 1);
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QJsonObject p = it.value().toObject();
            QVERIFY2(p != last.value(it.key()), qPrintable(it.key()));
            last.insert(it.key(), p);
        }
    }
    // The forming candle follows the live price.
    const QJsonArray bars =
        m_sim.request("GET", "/api/candles?symbol=EURUSD&timeframe=1m", {}, m_token).body.array();
    const QJsonObject p = last.value("EURUSD");
    const double mid = (p.value("bid").toDouble() + p.value("ask").toDouble()) / 2;
    QVERIFY(qAbs(bars.last().toObject().value("close").toDouble() - mid) < 0.0005);

    // Paused prices send nothing.
    QVERIFY(m_sim.control("pause_prices"));
    QTest::qWait(300);
    const int before = probe.messages.size();
    QTest::qWait(800);
    for (int k = before; k < probe.messages.size(); ++k)
        QVERIFY(probe.messages.at(k).value("type").toString() != "price_update");
    QVERIFY(m_sim.control("set_price", {{"symbol", "EURUSD"}, {"bid", 1.2}}));
    const int moved = probe.waitFor("price_update", 3000, before);
    QVERIFY(moved >= 0);
    QCOMPARE(probe.messages.at(moved).value("data").toObject().keys(), QStringList{"EURUSD"});
    QCOMPARE(probe.messages.at(moved)
                 .value("data")
                 .toObject()
                 .value("EURUSD")
                 .toObject()
                 .value("bid")
                 .toDouble(),
             1.2);
    QVERIFY(m_sim.control("resume_prices"));
}

void TestSimFeed::pongAnswersPing()
{
    FeedProbe probe(feedUrl(m_token));
    QVERIFY(probe.waitFor("hello") >= 0);
    probe.socket.sendTextMessage("not json at all");
    probe.socket.sendTextMessage(R"({"type":"ping"})");
    QVERIFY(probe.waitFor("pong") > 0);
    QVERIFY(probe.raw.contains(R"({"type":"pong"})"));
}

void TestSimFeed::refusesBadToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("none") << QString();
    QTest::newRow("forged") << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
}

void TestSimFeed::refusesBadToken()
{
    QFETCH(QString, token);
    FeedProbe probe(feedUrl(token));
    QVERIFY(QTest::qWaitFor([&]() { return probe.closed; }, 5000));
    QVERIFY(probe.messages.isEmpty());
    QCOMPARE(probe.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QVERIFY(m_sim.output().contains("FEED refused"));
}

void TestSimFeed::dropAndRefuseFeed()
{
    FeedProbe probe(feedUrl(m_token));
    QVERIFY(probe.waitFor("hello") >= 0);
    QVERIFY(m_sim.control("drop_feed"));
    QVERIFY(QTest::qWaitFor([&]() { return probe.closed; }, 5000));

    FeedProbe polite(feedUrl(m_token));
    QVERIFY(polite.waitFor("hello") >= 0);
    QVERIFY(m_sim.control("drop_feed", {{"abort", false}}));
    QVERIFY(QTest::qWaitFor([&]() { return polite.closed; }, 5000));
    QCOMPARE(polite.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);

    QVERIFY(m_sim.control("refuse_feed", {{"ms", 1500}}));
    FeedProbe refused(feedUrl(m_token));
    QVERIFY(QTest::qWaitFor([&]() { return refused.closed; }, 5000));
    QVERIFY(refused.messages.isEmpty());
    QTest::qWait(1600);
    FeedProbe again(feedUrl(m_token));
    QVERIFY(again.waitFor("hello") >= 0);
}

void TestSimFeed::rawFrameReachesEveryClient()
{
    FeedProbe a(feedUrl(m_token));
    FeedProbe b(feedUrl(m_token));
    QVERIFY(a.waitFor("hello") >= 0);
    QVERIFY(b.waitFor("hello") >= 0);
    QVERIFY(m_sim.control("feed_raw", {{"text", "garbage{"}}));
    QVERIFY(QTest::qWaitFor(
        [&]() { return a.raw.contains("garbage{") && b.raw.contains("garbage{"); }, 5000));
}

void TestSimFeed::failAndDelayNextRequest()
{
    QVERIFY(m_sim.control("fail_next", {{"path", "/api/accounts"},
                                        {"status", 503},
                                        {"body", QJsonObject{{"message", "Maintenance"}}}}));
    auto a = m_sim.request("GET", "/api/accounts", {}, m_token);
    QCOMPARE(a.status, 503);
    QCOMPARE(a.body.object().value("message").toString(), QStringLiteral("Maintenance"));
    QCOMPARE(m_sim.request("GET", "/api/accounts", {}, m_token).status, 200);

    QVERIFY(m_sim.control("fail_next", {{"path", "/api/news"}, {"status", 500}, {"html", true}}));
    a = m_sim.request("GET", "/api/news/upcoming", {}, m_token);
    QCOMPARE(a.status, 500);
    QVERIFY(a.raw.startsWith("<html>"));

    QVERIFY(m_sim.control("delay_next", {{"path", "/api/accounts"}, {"ms", 700}}));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_sim.request("GET", "/api/accounts", {}, m_token).status, 200);
    QVERIFY(clock.elapsed() >= 650);
}

void TestSimFeed::controlNeedsTheOption()
{
    // Without --control (a later --no-control wins) the endpoints do not exist.
    SimProcess plain({QStringLiteral("--no-control")});
    QVERIFY2(plain.start(), qPrintable(plain.lastError()));
    QCOMPARE(plain.request("POST", "/control/pause_prices").status, 404);
    QCOMPARE(m_sim.request("GET", "/control/status").status, 405);
    QCOMPARE(m_sim.request("POST", "/control/nothing").status, 404);
}

void TestSimFeed::sessionsExpire()
{
    SimProcess sim({QStringLiteral("--token-ttl"), QStringLiteral("1")});
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    const QString token = sim.login();
    QCOMPARE(sim.request("GET", "/api/accounts", {}, token).status, 200);
    QTest::qWait(1100);
    QCOMPARE(sim.request("GET", "/api/accounts", {}, token).status, 401);
    FeedProbe stale(sim.feedUrl(token));
    QVERIFY(QTest::qWaitFor([&]() { return stale.closed; }, 5000));
    QCOMPARE(stale.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    const QString fresh = sim.login();
    QCOMPARE(sim.request("GET", "/api/accounts", {}, fresh).status, 200);
    QVERIFY(sim.control("expire_tokens"));
    QCOMPARE(sim.request("GET", "/api/accounts", {}, fresh).status, 401);
}

void TestSimFeed::tlsServesHttpsAndWss()
{
    SelfSignedCertificate certificate;
    if (!certificate.make())
        QSKIP("openssl could not make a test certificate");
    SimProcess sim(certificate.simArguments());
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    QVERIFY(sim.baseUrl().startsWith("https://"));
    QCOMPARE(sim.request("GET", "/api/settings/public")
                 .body.object()
                 .value("settings")
                 .toObject()
                 .value("terminalServerUrl")
                 .toString(),
             sim.baseUrl());
    const QString token = sim.login();
    QVERIFY(!token.isEmpty());
    FeedProbe probe(sim.feedUrl(token));
    QVERIFY(probe.feedUrlIsSecure());
    QVERIFY(probe.waitFor("hello", 10000) >= 0);
}

void TestSimFeed::cleanupTestCase()
{
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
    QCOMPARE(m_sim.lastExitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimFeed)
#include "test_sim_feed.moc"
