// The feed client against small loopback fixtures: address building, the token kept out of
// every line, attempts that fail or hang before the handshake, pings and their time-out.
#include "base/settingsstore.h"
#include "feedspies.h"
#include "httpfixture.h"
#include "net/wsclient.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

const QString secretToken = QStringLiteral("s3cr3t-T0ken+/=&xyz");

// A feed server that answers pings after a chosen delay, or never.
class PingFixture final : public QObject
{
public:
    explicit PingFixture(int pongDelayMs) : m_pongDelayMs(pongDelayMs)
    {
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = m_server.nextPendingConnection()) {
                client->setParent(this);
                m_clients << client;
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this, client](const QString &text) {
                            m_received << text;
                            if (m_pongDelayMs < 0)
                                return;
                            QTimer::singleShot(m_pongDelayMs, client, [client] {
                                client->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
                            });
                        });
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    const QStringList &received() const { return m_received; }
    int clientCount() const { return m_clients.size(); }

private:
    QWebSocketServer m_server{QStringLiteral("fixture"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket *> m_clients;
    QStringList m_received;
    int m_pongDelayMs;
};

// A feed server that sends the given text frames to every client as it connects.
class FrameFixture final : public QObject
{
public:
    explicit FrameFixture(QStringList frames) : m_frames(std::move(frames))
    {
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = m_server.nextPendingConnection()) {
                client->setParent(this);
                ++m_connections;
                for (const QString &frame : std::as_const(m_frames))
                    client->sendTextMessage(frame);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    int connections() const { return m_connections; }

private:
    QWebSocketServer m_server{QStringLiteral("fixture"), QWebSocketServer::NonSecureMode};
    QStringList m_frames;
    int m_connections = 0;
};

} // namespace

class TestWsClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void feedAddress_data();
    void feedAddress();
    void tokenQueryRoundTrips();
    void refusedAttemptsKeepBackingOff();
    void silentServerAbortedAfterHandshakeTimeout();
    void upgradeRefusedByHttpBacksOff();
    void unusableServerAddressStillRetries();
    void pongLatency();
    void missingPongAbortsConnection();
    void unusablePricesNeverLeaveTheClient();
    void oversizedFrameIsRefused();
    void stopEndsTheRetries();

private:
    TestEnv m_env;
};

void TestWsClient::initTestCase()
{
    SettingsStore &store = SettingsStore::instance();
    store.setRemember(false);
    store.setToken(secretToken);
}

void TestWsClient::feedAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << "https://trade.example.net:5001"
                           << "wss://trade.example.net:5001/ws/terminal";
    QTest::newRow("http") << "http://127.0.0.1:8080"
                          << "ws://127.0.0.1:8080/ws/terminal";
    QTest::newRow("path kept") << "https://h.example/base"
                               << "wss://h.example/base/ws/terminal";
}

void TestWsClient::feedAddress()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(WsClient::feedAddress(server), expected);
    const QUrl url = WsClient::feedUrl(server, QStringLiteral("abc"));
    QCOMPARE(url.toString(QUrl::RemoveQuery), expected);
    QCOMPARE(url.query(), QStringLiteral("token=abc"));
}

void TestWsClient::tokenQueryRoundTrips()
{
    // Characters that mean something in a query must reach the server as part of the value.
    const QUrl url = WsClient::feedUrl(QStringLiteral("https://h.example"), secretToken);
    QVERIFY(url.isValid());
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), secretToken);
    QVERIFY(!url.toEncoded().contains('+'));
}

void TestWsClient::refusedAttemptsKeepBackingOff()
{
    // Nothing listens: every attempt fails before the handshake, and the chain must go on.
    SettingsStore::instance().setServerUrl(
        QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    WsClient client;
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    QElapsedTimer clock;
    clock.start();
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 3, 8000);
    QCOMPARE(lost.at(0).at(0).toInt(), 1);
    QCOMPARE(lost.at(1).at(0).toInt(), 2);
    QCOMPARE(lost.at(2).at(0).toInt(), 4);
    // The second and third losses follow the waits of 1 s and 2 s (coarse timers may fire a
    // little early).
    QVERIFY2(clock.elapsed() >= 2700, qPrintable(QString::number(clock.elapsed())));

    const QStringList lines = messagesOf(log);
    QVERIFY(lines.contains(QStringLiteral("Feed disconnected — retrying in 1s")));
    QVERIFY(lines.contains(QStringLiteral("Feed disconnected — retrying in 2s")));
    QVERIFY(lines.first().startsWith(QStringLiteral("Connecting to ws://127.0.0.1:")));
    QVERIFY(lines.first().endsWith(QStringLiteral("/ws/terminal...")));
    for (const QList<QVariant> &args : log) {
        QCOMPARE(args.at(0).toString(), QStringLiteral("Network"));
        QVERIFY2(!args.at(1).toString().contains(QStringLiteral("s3cr3t")),
                 qPrintable(args.at(1).toString()));
    }
}

void TestWsClient::silentServerAbortedAfterHandshakeTimeout()
{
    // Accepts the TCP connection and never answers the upgrade request.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    SettingsStore::instance().setServerUrl(
        QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));

    WsClient client;
    client.setTimings({15000, 400, 30000});
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
    QCOMPARE(lost.at(0).at(0).toInt(), 1);
    QVERIFY(!held.isEmpty());
    // The chain goes on: the retry reaches the server again and is aborted again.
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 4000);
    QCOMPARE(lost.at(1).at(0).toInt(), 2);
    QVERIFY(held.size() >= 2);
    const QStringList lines = messagesOf(log);
    QVERIFY2(
        lines.count(QStringLiteral("Feed error: the server did not complete the connection")) >= 2,
        qPrintable(lines.join(u'\n')));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QStringLiteral("s3cr3t")), qPrintable(line));
}

void TestWsClient::upgradeRefusedByHttpBacksOff()
{
    // A plain web server answers the upgrade with 404 and keeps the connection open: the
    // attempt fails before connecting and must end at once, not at the handshake time-out.
    HttpFixture web;
    QVERIFY(web.listen());
    SettingsStore::instance().setServerUrl(web.baseUrl());
    WsClient client;
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy up(&client, &WsClient::connected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 5000);
    QCOMPARE(lost.at(0).at(0).toInt(), 1);
    QCOMPARE(lost.at(1).at(0).toInt(), 2);
    QCOMPARE(up.size(), 0);

    // The token travels only in the query of the upgrade request, percent-encoded.
    QVERIFY(!web.requests().isEmpty());
    const HttpFixture::Request &sent = web.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.target, "/ws/terminal?token=" + QUrl::toPercentEncoding(secretToken));
    QCOMPARE(sent.headers.value("upgrade").toLower(), QByteArray("websocket"));
    QCOMPARE(sent.headers.value("sec-websocket-version"), QByteArray("13"));
    QVERIFY(!sent.headers.contains("origin") || sent.headers.value("origin").isEmpty());

    const QStringList lines = messagesOf(log);
    QVERIFY2(!lines.filter(QStringLiteral("Feed error: ")).isEmpty(),
             qPrintable(lines.join(u'\n')));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QStringLiteral("s3cr3t")), qPrintable(line));
}

void TestWsClient::unusableServerAddressStillRetries()
{
    // A stored address that makes no URL: a clear line and the usual back-off, no hang.
    SettingsStore::instance().setServerUrl(QStringLiteral("https://exa mple.net:99999"));
    WsClient client;
    client.setTimings({15000, 500, 30000});
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 5000);
    QCOMPARE(retriesOf(lost), (QList<int>{1, 2}));
    QVERIFY(!messagesOf(log).filter(QStringLiteral("Feed error: ")).isEmpty());
}

void TestWsClient::pongLatency()
{
    PingFixture fixture(120);
    QVERIFY(fixture.listen());
    SettingsStore::instance().setServerUrl(fixture.baseUrl());

    WsClient client;
    client.setTimings({200, 10000, 30000});
    QSignalSpy up(&client, &WsClient::connected);
    QSignalSpy latency(&client, &WsClient::latencyChanged);
    QSignalSpy traffic(&client, &WsClient::trafficChanged);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 1, 3000);
    QVERIFY(client.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(latency.size() >= 1, 3000);
    const int ms = latency.at(0).at(0).toInt();
    QVERIFY2(ms >= 115 && ms < 1500, qPrintable(QString::number(ms)));
    QCOMPARE(fixture.received().first(), QStringLiteral("{\"type\":\"ping\"}"));
    // Counters: 15 bytes per ping sent, 15 per pong received.
    QVERIFY(!traffic.isEmpty());
    const QList<QVariant> last = traffic.last();
    QCOMPARE(last.at(1).toLongLong(), client.sentBytes());
    QCOMPARE(client.sentBytes() % 15, 0);
    QVERIFY(client.receivedBytes() >= 15);
}

void TestWsClient::missingPongAbortsConnection()
{
    PingFixture fixture(-1);
    QVERIFY(fixture.listen());
    SettingsStore::instance().setServerUrl(fixture.baseUrl());

    WsClient client;
    client.setTimings({50, 10000, 600});
    QSignalSpy up(&client, &WsClient::connected);
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
    QCOMPARE(lost.at(0).at(0).toInt(), 1);
    // One ping outstanding at most, however often the timer fired meanwhile.
    QCOMPARE(fixture.received().size(), 1);
    QVERIFY(
        messagesOf(log).contains(QStringLiteral("Feed error: the server stopped answering pings")));
    // And the normal reconnection follows.
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 2, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.clientCount(), 2, 1000);
}

void TestWsClient::unusablePricesNeverLeaveTheClient()
{
    const QString absurd =
        QStringLiteral(R"({"type":"price_update","data":{"EURUSD":{"bid":1e308,"ask":0},)"
                       R"("GBPUSD":{"bid":1.27,"ask":1.2702}}})");
    FrameFixture fixture({absurd, absurd,
                          QStringLiteral(R"({"type":"price_update","data":{"EURUSD":)"
                                         R"({"bid":"inf","ask":1.1}}})"),
                          QStringLiteral(R"({"type":"price_update","data":{"EURUSD":)"
                                         R"({"bid":1.0842,"ask":1.0843}}})")});
    QVERIFY(fixture.listen());
    SettingsStore::instance().setServerUrl(fixture.baseUrl());

    WsClient client;
    // The prices go out read, once per message: symbol, bid, ask.
    QStringList messages;
    connect(&client, &WsClient::quotesUpdated, this, [&messages](const PriceQuotes &read) {
        QStringList quotes;
        for (const PriceQuote &quote : read)
            quotes << u"%1 %2 %3"_qs.arg(quote.symbol).arg(quote.bid).arg(quote.ask);
        messages << quotes.join(u", ");
    });
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 5000);
    // The good quote of a frame still goes out; a frame with nothing usable does not.
    QCOMPARE(messages, (QStringList{u"GBPUSD 1.27 1.2702"_qs, u"GBPUSD 1.27 1.2702"_qs,
                                    u"EURUSD 1.0842 1.0843"_qs}));
    // One line for the symbol, however often its price was unusable.
    const QStringList ignored = messagesOf(log).filter(QStringLiteral("unusable price"));
    QCOMPARE(ignored, QStringList{QStringLiteral(
                          "Ignored an unusable price for EURUSD (bid 1e+308, ask 0)")});
}

void TestWsClient::oversizedFrameIsRefused()
{
    // Valid JSON, but far beyond anything the feed sends: refused before it is held whole.
    const QString padding(static_cast<qsizetype>(WsClient::maxMessageBytes) + 1024, u'x');
    FrameFixture fixture({QStringLiteral(R"({"type":"price_update","data":{"BIG":)"
                                         R"({"bid":1.1,"ask":1.2,"pad":"%1"}}})")
                              .arg(padding),
                          QStringLiteral(R"({"type":"pong"})")});
    QVERIFY(fixture.listen());
    SettingsStore::instance().setServerUrl(fixture.baseUrl());

    WsClient client;
    QSignalSpy prices(&client, &WsClient::quotesUpdated);
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_VERIFY_WITH_TIMEOUT(lost.size() >= 1, 10000);
    QCOMPARE(prices.size(), 0);
    QVERIFY(client.receivedBytes() < WsClient::maxMessageBytes);
    QVERIFY2(
        messagesOf(log).contains(QStringLiteral("Feed error: a message over %1 MiB was refused")
                                     .arg(WsClient::maxMessageBytes / 1024 / 1024)),
        qPrintable(messagesOf(log).join(u'\n')));
}

void TestWsClient::stopEndsTheRetries()
{
    PingFixture fixture(10);
    QVERIFY(fixture.listen());
    SettingsStore::instance().setServerUrl(fixture.baseUrl());

    WsClient client;
    QSignalSpy up(&client, &WsClient::connected);
    QSignalSpy lost(&client, &WsClient::disconnected);
    QSignalSpy log(&client, &WsClient::logMessage);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 1, 5000);
    client.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), 5000);
    QTest::qWait(1500); // beyond the first retry's wait
    QCOMPARE(lost.size(), 0);
    QCOMPARE(fixture.clientCount(), 1);
    QCOMPARE(messagesOf(log).filter(QStringLiteral("Connecting to")).size(), 1);
    QVERIFY(messagesOf(log).contains(QStringLiteral("Feed closed")));

    // A new start connects again, also right after a stop.
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 2, 5000);
    client.stop();
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 3, 5000);
    QCOMPARE(lost.size(), 0);
}

QTEST_GUILESS_MAIN(TestWsClient)
#include "test_wsclient.moc"
