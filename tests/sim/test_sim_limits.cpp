// Slow, idle and greedy clients against the simulator's connection limits: a request whose
// headers or body never complete and an idle kept-alive connection are closed, an upgrade off
// the feed is refused, feed connections are left alone, held connections never take the last
// descriptors, and with --public one address cannot hold every connection. The time-outs are
// shortened on the command line so that the suite stays quick.
#include "feedprobe.h"
#include "simprocess.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int headerTimeoutMs = 600;
constexpr int idleTimeoutMs = 900;

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

// Reads until the server closes the connection; how long that took, or -1 after the deadline.
qint64 waitForClose(QTcpSocket &socket, QByteArray *answer, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < deadlineMs) {
        socket.waitForReadyRead(100);
        *answer += socket.readAll();
    }
    *answer += socket.readAll();
    return socket.state() == QAbstractSocket::ConnectedState ? -1 : clock.elapsed();
}

} // namespace

class TestSimLimits final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void incompleteHeadersAreClosed();
    void incompleteBodyIsClosed();
    void upgradeOffTheFeedIsRefused_data();
    void upgradeOffTheFeedIsRefused();
    void silentConnectionIsClosedWithoutAnswer();
    void idleKeepAliveIsClosed();
    void heldConnectionsStarveNobody();
    void heldConnectionsLeaveDescriptorsForHealthAndFeed();
    void feedConnectionOutlivesTheIdleTimeout();
    void connectionsPerPeerAreCappedWhenPublic();

private:
    TestEnv m_env;
    SimProcess m_sim{{QStringLiteral("--header-timeout"), QString::number(headerTimeoutMs),
                      QStringLiteral("--idle-timeout"), QString::number(idleTimeoutMs)}};
};

void TestSimLimits::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
}

void TestSimLimits::cleanupTestCase()
{
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
}

void TestSimLimits::incompleteHeadersAreClosed()
{
    auto socket = connectTo(m_sim.port());
    QVERIFY(socket);
    // A trickle that never finishes its headers.
    socket->write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    socket->flush();
    QByteArray answer;
    const qint64 closedAfter = waitForClose(*socket, &answer, 20000);
    QVERIFY2(closedAfter >= 0, "still open");
    QVERIFY2(closedAfter >= headerTimeoutMs - 150, qPrintable(QString::number(closedAfter)));
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    QVERIFY(answer.contains("\"message\""));
}

void TestSimLimits::incompleteBodyIsClosed()
{
    auto socket = connectTo(m_sim.port());
    QVERIFY(socket);
    // Complete headers, then a body that stops short of its length and never comes.
    socket->write("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Content-Type: application/json\r\nContent-Length: 40\r\n\r\n{\"email\":");
    socket->flush();
    QByteArray answer;
    const qint64 closedAfter = waitForClose(*socket, &answer, 10000);
    QVERIFY2(closedAfter >= 0, "still open");
    QVERIFY2(closedAfter >= headerTimeoutMs - 150, qPrintable(QString::number(closedAfter)));
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    QVERIFY(answer.contains("\"message\""));
}

void TestSimLimits::upgradeOffTheFeedIsRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    const QByteArray handshake = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                 "Sec-WebSocket-Version: 13\r\n";
    QTest::newRow("handshake on a REST path")
        << "GET /api/accounts HTTP/1.1\r\nHost: 127.0.0.1\r\n" + handshake + "\r\n";
    QTest::newRow("bare upgrade on /health")
        << QByteArray("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n");
    QTest::newRow("feed path without a key")
        << QByteArray("GET /ws/terminal?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
    QTest::newRow("feed path by POST")
        << "POST /ws/terminal?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + handshake +
               "Content-Length: 2\r\n\r\n{}";
}

void TestSimLimits::upgradeOffTheFeedIsRefused()
{
    QFETCH(QByteArray, request);
    auto socket = connectTo(m_sim.port());
    QVERIFY(socket);
    socket->write(request);
    socket->flush();
    QByteArray answer;
    const qint64 closedAfter = waitForClose(*socket, &answer, 10000);
    QVERIFY2(closedAfter >= 0, "still open");
    QVERIFY2(closedAfter < headerTimeoutMs, qPrintable(QString::number(closedAfter)));
    QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
    QVERIFY(answer.contains("\"message\""));
}

void TestSimLimits::silentConnectionIsClosedWithoutAnswer()
{
    // Nothing sent: no request to answer, so a client writing one just then is not told 408.
    auto socket = connectTo(m_sim.port());
    QVERIFY(socket);
    QByteArray answer;
    const qint64 closedAfter = waitForClose(*socket, &answer, 20000);
    QVERIFY2(closedAfter >= 0, "still open");
    QVERIFY2(closedAfter >= headerTimeoutMs - 150, qPrintable(QString::number(closedAfter)));
    QVERIFY2(answer.isEmpty(), answer.constData());
}

void TestSimLimits::idleKeepAliveIsClosed()
{
    auto socket = connectTo(m_sim.port());
    QVERIFY(socket);
    socket->write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    socket->flush();
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += socket->readAll();
            return answer.contains("\"ok\"");
        },
        10000));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    // A second request on the same connection is still served, and restarts the clock.
    QTest::qWait(idleTimeoutMs / 2);
    answer.clear();
    socket->write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    socket->flush();
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += socket->readAll();
            return answer.contains("\"ok\"");
        },
        10000));
    const qint64 closedAfter = waitForClose(*socket, &answer, 20000);
    QVERIFY2(closedAfter >= 0, "still open");
    QVERIFY2(closedAfter >= idleTimeoutMs - 150, qPrintable(QString::number(closedAfter)));
}

void TestSimLimits::heldConnectionsStarveNobody()
{
    // Many half-sent requests at once; every other client is still answered, and the held
    // connections go away by themselves.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 100; ++i) {
        auto socket = connectTo(m_sim.port());
        QVERIFY(socket);
        socket->write("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        socket->flush();
        held.push_back(std::move(socket));
    }
    QCOMPARE(m_sim.request("GET", QStringLiteral("/health")).status, 200);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const auto &socket : held) {
                socket->waitForReadyRead(1);
                if (socket->state() == QAbstractSocket::ConnectedState)
                    return false;
            }
            return true;
        },
        20000));
}

void TestSimLimits::heldConnectionsLeaveDescriptorsForHealthAndFeed()
{
    // A simulator with few descriptors and time-outs far away: the held connections would take
    // every descriptor long before a time-out frees one.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0); // inherited by the simulator
    SimProcess sim({QStringLiteral("--header-timeout"), QStringLiteral("60000")});
    const bool started = sim.start();
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY2(started, qPrintable(sim.lastError()));
    const QString token = sim.login();
    QVERIFY(!token.isEmpty());

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 400; ++i) {
        auto socket = connectTo(sim.port());
        QVERIFY2(socket, qPrintable(QStringLiteral("connection %1 not accepted").arg(i)));
        socket->write(i % 2 ? "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Length: 100\r\n\r\n"
                            : "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        socket->flush();
        held.push_back(std::move(socket));
    }
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(sim.request("GET", QStringLiteral("/health")).status, 200);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    FeedProbe probe(sim.feedUrl(token));
    QVERIFY(probe.waitFor(QStringLiteral("hello")) >= 0);
    held.clear();
    sim.stop();
    QCOMPARE(sim.sanitizerReport(), QString());
}

void TestSimLimits::feedConnectionOutlivesTheIdleTimeout()
{
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    const QString token = m_sim.login();
    FeedProbe probe(m_sim.feedUrl(token));
    QVERIFY(probe.waitFor(QStringLiteral("hello")) >= 0);
    // Silent in both directions for well beyond both time-outs.
    QTest::qWait(2 * idleTimeoutMs + headerTimeoutMs);
    QVERIFY(!probe.closed);
    QCOMPARE(probe.socket.state(), QAbstractSocket::ConnectedState);
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
}

void TestSimLimits::connectionsPerPeerAreCappedWhenPublic()
{
    SimProcess open({QStringLiteral("--public"), QStringLiteral("--demo-password"),
                     QStringLiteral("a-password-of-its-own"),
                     QStringLiteral("--max-connections-per-peer"), QStringLiteral("3")});
    QVERIFY2(open.start(), qPrintable(open.lastError()));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectTo(open.port()));
        QVERIFY(held.back());
    }
    QTest::qWait(200); // accepted by the server before the next one comes
    auto refused = connectTo(open.port());
    QVERIFY(refused);
    QByteArray answer;
    QVERIFY2(waitForClose(*refused, &answer, 10000) >= 0, "still open");
    QVERIFY2(answer.startsWith("HTTP/1.1 503"), answer.constData());
    QVERIFY(answer.contains("Too many connections"));

    // One of the three goes: there is room again.
    held.front()->abort();
    held.erase(held.begin());
    QTest::qWait(200);
    auto again = connectTo(open.port());
    QVERIFY(again);
    again->write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    again->flush();
    answer.clear();
    QVERIFY(QTest::qWaitFor(
        [&] {
            again->waitForReadyRead(50);
            answer += again->readAll();
            return answer.contains("\"ok\"");
        },
        10000));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    again.reset();
    held.clear();

    // Feed connections that ended give their place back too: four in a row, one at a time,
    // each let in once the server has seen the one before go.
    // The login waits until the server has seen the connections above go.
    QTRY_COMPARE_WITH_TIMEOUT(open.request("GET", QStringLiteral("/health")).status, 200, 5000);
    const QString token =
        open.login(SimProcess::demoEmail(), QStringLiteral("a-password-of-its-own"));
    QVERIFY(!token.isEmpty());
    const auto feedOnce = [&] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            FeedProbe probe(open.feedUrl(token));
            (void)QTest::qWaitFor([&] { return !probe.messages.isEmpty() || probe.closed; }, 3000);
            if (!probe.messages.isEmpty()) {
                probe.socket.close();
                return QTest::qWaitFor([&] { return probe.closed; }, 3000);
            }
            QTest::qWait(100);
        }
        return false;
    };
    for (int i = 0; i < 4; ++i)
        QVERIFY2(feedOnce(), qPrintable(QStringLiteral("feed connection %1 refused").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(open.request("GET", QStringLiteral("/health")).status, 200, 5000);
    open.stop();
    QCOMPARE(open.sanitizerReport(), QString());
}

QTEST_GUILESS_MAIN(TestSimLimits)
#include "test_sim_limits.moc"
