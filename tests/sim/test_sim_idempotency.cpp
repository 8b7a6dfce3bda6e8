#include "sim/idempotencystore.h"

#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

// A POST that carries an "Idempotency-Key" is carried out once per user and key: the same key
// again gets the first answer. drop_after cuts the connection after the server acted, the case
// that makes a client (or its network layer) send the request again.
class TestSimIdempotency final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storeKeepsFirstAnswerForItsLifetime();
    void storeDropsOldestKeysBeyondItsBound();

    void repeatedPlace_data();
    void repeatedPlace();
    void keyLength_data();
    void keyLength();
    void repeatedCloseAndDrawing();
    void droppedAnswerThenResend_data();
    void droppedAnswerThenResend();
    void dropAfterArguments();
    void repeatedLogin();

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    SimProcess::Answer place(const QString &token, const QString &account, const QByteArray &key)
    {
        const QJsonObject order{{"accountId", account},
                                {"symbol", "EURUSD"},
                                {"type", "BUY"},
                                {"orderKind", "MARKET"},
                                {"lotSize", 0.1}};
        return m_sim.request("POST", "/api/trades/place", order, token,
                             key.isEmpty() ? Headers{} : Headers{{"Idempotency-Key", key}});
    }
    QJsonArray open(const QString &token, const QString &account)
    {
        return m_sim.request("GET", "/api/trades/open?accountId=" + account, {}, token)
            .body.array();
    }
    void closeAll(const QString &token, const QString &account)
    {
        for (const QJsonValue t : open(token, account))
            m_sim.request("POST", "/api/trades/close/" + t.toObject().value("id").toString(), {},
                          token);
    }

    // One request on a connection of its own, written by hand: the network layer of Qt would
    // send it again by itself when the connection drops. The bytes of the answer, if any.
    QByteArray rawRequest(const QByteArray &method, const QByteArray &path,
                          const QByteArray &key = {}, const QByteArray &body = {})
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_sim.port());
        if (!socket.waitForConnected(5000))
            return "not connected";
        QByteArray request = method + ' ' + path +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/json\r\nAuthorization: Bearer " +
                             m_token.toLatin1() + "\r\n";
        if (!key.isEmpty())
            request += "Idempotency-Key: " + key + "\r\n";
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket.write(request);
        QByteArray answer;
        auto complete = [&answer]() {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const qsizetype at = answer.toLower().indexOf("content-length:");
            const qsizetype lineEnd = answer.indexOf("\r\n", at);
            return at >= 0 && at < end &&
                   answer.size() - end - 4 >=
                       answer.mid(at + 15, lineEnd - at - 15).trimmed().toInt();
        };
        while (!complete() && socket.state() == QAbstractSocket::ConnectedState &&
               socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer + socket.readAll();
    }

    TestEnv m_env;
    SimProcess m_sim;
    QString m_token;
    QString m_account;
    QString m_otherToken;
    QString m_otherAccount;
};

void TestSimIdempotency::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    QVERIFY(m_sim.control("pause_prices"));
    m_token = m_sim.login();
    m_account = m_sim.accountId(m_token, 4);
    QVERIFY(m_sim.control("add_user", {{"email", "second@korvane.test"}, {"password", "pw"}}));
    m_otherToken = m_sim.login("second@korvane.test", "pw");
    m_otherAccount = m_sim.accountId(m_otherToken, 4);
    QVERIFY(!m_account.isEmpty() && !m_otherAccount.isEmpty());
}

void TestSimIdempotency::init()
{
    QVERIFY(m_sim.control("clear_faults"));
    closeAll(m_token, m_account);
    closeAll(m_otherToken, m_otherAccount);
}

void TestSimIdempotency::cleanupTestCase()
{
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
}

void TestSimIdempotency::storeKeepsFirstAnswerForItsLifetime()
{
    IdempotencyStore store(1000, 10);
    store.remember("u1", "k", {201, "first", "application/json"}, 5000);
    store.remember("u1", "k", {200, "second", "application/json"}, 5100); // the first stays
    QCOMPARE(store.find("u1", "k", 5999).value_or(IdempotencyStore::Answer{}).body,
             QByteArray("first"));
    QVERIFY(!store.find("u2", "k", 5100)); // keys are per user
    QVERIFY(!store.find("u1", "other", 5100));
    QVERIFY(!store.find("u1", "k", 6000)); // expired at its lifetime
    QCOMPARE(store.userCount(), 0);        // and the user's empty table is gone

    // Once expired, the key is new again.
    store.remember("u1", "k", {200, "again", {}}, 6000);
    QCOMPARE(store.find("u1", "k", 6001).value_or(IdempotencyStore::Answer{}).status, 200);
}

void TestSimIdempotency::storeDropsOldestKeysBeyondItsBound()
{
    IdempotencyStore store(60000, 3);
    for (int i = 1; i <= 5; ++i)
        store.remember("u1", "k" + QByteArray::number(i), {200, QByteArray::number(i), {}}, i);
    store.remember("u2", "k1", {200, "u2", {}}, 6);
    QCOMPARE(store.keyCount("u1"), 3);
    QVERIFY(!store.find("u1", "k1", 10));
    QVERIFY(!store.find("u1", "k2", 10));
    for (const char *kept : {"k3", "k4", "k5"})
        QVERIFY2(store.find("u1", kept, 10), kept);
    // Another user's keys neither count towards nor suffer from this user's bound.
    QCOMPARE(store.find("u2", "k1", 10).value_or(IdempotencyStore::Answer{}).body,
             QByteArray("u2"));
}

void TestSimIdempotency::repeatedPlace_data()
{
    QTest::addColumn<QByteArray>("firstKey");
    QTest::addColumn<QByteArray>("secondKey");
    QTest::addColumn<bool>("secondIsOtherUser");
    QTest::addColumn<bool>("sameAnswer");

    const QByteArray key = "5f0c3a8e-1d2b-4c6f-9a7e-0b1c2d3e4f50";
    QTest::newRow("same key: carried out once") << key << key << false << true;
    QTest::newRow("other key: a second order")
        << key << QByteArray("0d9e8f7a-6b5c-4d3e-2f1a-0b9c8d7e6f5a") << false << false;
    QTest::newRow("another user's equal key") << key << key << true << false;
    QTest::newRow("no key: as before") << QByteArray() << QByteArray() << false << false;
}

void TestSimIdempotency::repeatedPlace()
{
    QFETCH(QByteArray, firstKey);
    QFETCH(QByteArray, secondKey);
    QFETCH(bool, secondIsOtherUser);
    QFETCH(bool, sameAnswer);
    // Each row uses keys of its own; the rows must not see each other's stored answers.
    const QByteArray suffix = QByteArray(QTest::currentDataTag()).left(8).toBase64();
    if (!firstKey.isEmpty())
        firstKey += suffix;
    if (!secondKey.isEmpty())
        secondKey += suffix;

    const auto first = place(m_token, m_account, firstKey);
    QCOMPARE(first.status, 201);
    const QString secondToken = secondIsOtherUser ? m_otherToken : m_token;
    const QString secondAccount = secondIsOtherUser ? m_otherAccount : m_account;
    const auto second = place(secondToken, secondAccount, secondKey);
    QCOMPARE(second.status, 201);

    const QString firstId = first.body.object().value("id").toString();
    const QString secondId = second.body.object().value("id").toString();
    QVERIFY(!firstId.isEmpty());
    if (sameAnswer) {
        QCOMPARE(second.raw, first.raw);
        QCOMPARE(open(m_token, m_account).size(), 1);
    } else {
        QVERIFY(secondId != firstId);
        QCOMPARE(open(m_token, m_account).size(), secondIsOtherUser ? 1 : 2);
        QCOMPARE(open(m_otherToken, m_otherAccount).size(), secondIsOtherUser ? 1 : 0);
    }
}

void TestSimIdempotency::keyLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("status");
    QTest::newRow("128 characters") << 128 << 201;
    QTest::newRow("129 characters") << 129 << 400;
    QTest::newRow("4000 characters") << 4000 << 400;
}

void TestSimIdempotency::keyLength()
{
    QFETCH(int, length);
    QFETCH(int, status);
    const QByteArray key = QByteArray(length, 'k');
    const auto answer = place(m_token, m_account, key);
    QCOMPARE(answer.status, status);
    if (status == 400) {
        QVERIFY(answer.body.object().value("message").toString().contains("Idempotency-Key"));
        QVERIFY(open(m_token, m_account).isEmpty());
        // Refused before anything was remembered: the same key is refused again.
        QCOMPARE(place(m_token, m_account, key).status, 400);
    } else {
        QCOMPARE(open(m_token, m_account).size(), 1);
    }
}

void TestSimIdempotency::repeatedCloseAndDrawing()
{
    // Without a key a second close of the same trade is "Trade not found"; with the first
    // close's key it is that close's answer again.
    const QString id = place(m_token, m_account, {}).body.object().value("id").toString();
    const Headers key{{"Idempotency-Key", "close-" + id.toLatin1()}};
    const auto closed = m_sim.request("POST", "/api/trades/close/" + id, {}, m_token, key);
    QCOMPARE(closed.status, 200);
    const auto again = m_sim.request("POST", "/api/trades/close/" + id, {}, m_token, key);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.raw, closed.raw);
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 404);

    const QJsonObject line{{"symbol", "USDCHF"},
                           {"toolType", "hline"},
                           {"points", QJsonArray{QJsonObject{{"time", "1"}, {"price", 0.9}}}}};
    const Headers drawingKey{{"Idempotency-Key", "drawing-" + id.toLatin1()}};
    const auto created = m_sim.request("POST", "/api/drawings", line, m_token, drawingKey);
    QCOMPARE(created.status, 201);
    QCOMPARE(m_sim.request("POST", "/api/drawings", line, m_token, drawingKey).raw, created.raw);
    QCOMPARE(m_sim.request("GET", "/api/drawings?symbol=USDCHF", {}, m_token).body.array().size(),
             1);
}

void TestSimIdempotency::droppedAnswerThenResend_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<int>("positions");
    QTest::newRow("with a key: once") << QByteArray("drop-resend-1") << false << 1;
    QTest::newRow("without a key: twice") << QByteArray() << false << 2;
    // The server dies (kill -9) after its commit and is back before the client resends.
    QTest::newRow("with a key, server crashed: once") << QByteArray("drop-crash-1") << true << 1;
    QTest::newRow("without a key, server crashed: twice") << QByteArray() << true << 2;
}

void TestSimIdempotency::droppedAnswerThenResend()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, crash);
    QFETCH(int, positions);
    // A GET on the same path passes: the method must match.
    QVERIFY(m_sim.control("drop_after",
                          {{"path", "/api/trades/place"}, {"method", "POST"}, {"count", 1}}));
    QCOMPARE(m_sim.request("GET", "/api/trades/place", {}, m_token).status, 405);

    const QByteArray body = QJsonDocument(QJsonObject{{"accountId", m_account},
                                                      {"symbol", "EURUSD"},
                                                      {"type", "BUY"},
                                                      {"orderKind", "MARKET"},
                                                      {"lotSize", 0.1}})
                                .toJson(QJsonDocument::Compact);
    QCOMPARE(rawRequest("POST", "/api/trades/place", key, body), QByteArray()); // no answer
    QCOMPARE(open(m_token, m_account).size(), 1); // yet the order was carried out
    if (crash) {
        m_sim.kill();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
        QVERIFY(m_sim.control("pause_prices"));
        QCOMPARE(open(m_token, m_account).size(), 1);
    }

    // The client cannot know, so it sends the same request again.
    const auto resent = place(m_token, m_account, key);
    QCOMPARE(resent.status, 201);
    const QJsonArray after = open(m_token, m_account);
    QCOMPARE(after.size(), positions);
    if (positions == 1)
        QCOMPARE(resent.body.object().value("id"), after.first().toObject().value("id"));
    QVERIFY(m_sim.output().contains("POST /api/trades/place 201"));
}

void TestSimIdempotency::dropAfterArguments()
{
    QCOMPARE(m_sim.controlAnswer("drop_after", {{"count", 1}}).status, 400);
    QCOMPARE(m_sim.controlAnswer("drop_after", {{"path", "api"}}).status, 400);
    const auto bad = m_sim.controlAnswer("drop_after", {{"path", "/api"}, {"count", 0}});
    QCOMPARE(bad.status, 400);
    QVERIFY(!bad.body.object().value("message").toString().isEmpty());
    QCOMPARE(m_sim.controlAnswer("drop_after", {{"path", "/api/accounts"}, {"count", 2}})
                 .body.object()
                 .value("pending")
                 .toInt(),
             1);
    // Both matching requests lose their answer, the third is answered; control paths never drop.
    QCOMPARE(m_sim.controlAnswer("status").body.object().value("pendingFaults").toInt(), 1);
    QCOMPARE(rawRequest("GET", "/api/accounts"), QByteArray());
    QCOMPARE(rawRequest("GET", "/api/accounts"), QByteArray());
    QVERIFY(rawRequest("GET", "/api/accounts").startsWith("HTTP/1.1 200"));
    QCOMPARE(m_sim.controlAnswer("status").body.object().value("pendingFaults").toInt(), 0);
}

// A login's key counts only together with the same credentials: a repeat gets the first
// session, other credentials under the same key are checked as a login of their own.
void TestSimIdempotency::repeatedLogin()
{
    const QJsonObject credentials{{"email", SimProcess::demoEmail()},
                                  {"password", SimProcess::demoPassword()}};
    const Headers key{{"Idempotency-Key", "login-key-1"}};
    const auto first = m_sim.request("POST", "/api/auth/login", credentials, {}, key);
    QCOMPARE(first.status, 200);
    const QString token = first.body.object().value("token").toString();
    QVERIFY(!token.isEmpty());
    const auto repeat = m_sim.request("POST", "/api/auth/login", credentials, {}, key);
    QCOMPARE(repeat.status, 200);
    QCOMPARE(repeat.body.object().value("token").toString(), token);

    const QJsonObject wrong{{"email", SimProcess::demoEmail()}, {"password", "guess"}};
    QCOMPARE(m_sim.request("POST", "/api/auth/login", wrong, {}, key).status, 401);
    // Without a key every login is a session of its own.
    const auto fresh = m_sim.request("POST", "/api/auth/login", credentials);
    QCOMPARE(fresh.status, 200);
    QVERIFY(fresh.body.object().value("token").toString() != token);
}

QTEST_GUILESS_MAIN(TestSimIdempotency)

#include "test_sim_idempotency.moc"
