#include "base/settingsstore.h"
#include "httpfixture.h"
#include "net/apiclient.h"
#include "testenv.h"

#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

struct GetResult
{
    bool done = false;
    QJsonDocument document;
    QString error;
    bool answeringUnauthorized = false;
};

GetResult getAndWait(ApiClient &api, const QString &path, QStringList *order = nullptr)
{
    GetResult result;
    api.get(path, &api, [&](const QJsonDocument &document, const QString &error) {
        result.done = true;
        result.answeringUnauthorized = api.answeringUnauthorized();
        result.document = document;
        result.error = error;
        if (order)
            order->append(QStringLiteral("callback"));
    });
    (void)QTest::qWaitFor([&] { return result.done; }, 5000);
    return result;
}

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

    TestEnv m_env;
    HttpFixture m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        SettingsStore::instance().setServerUrl(m_server.baseUrl() + u"/");
    }

    void headersFollowTheToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization"); // empty: header absent
        QTest::newRow("no token") << QString() << QByteArray();
        QTest::newRow("token") << QStringLiteral("tok-abc") << QByteArray("Bearer tok-abc");
    }
    void headersFollowTheToken()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        SettingsStore::instance().setRemember(false);
        SettingsStore::instance().setToken(token);
        m_server.answer("/api/accounts", HttpFixture::reply(200, "[]"));
        ApiClient api;
        const qsizetype before = m_server.requests().size();
        const GetResult result = getAndWait(api, QStringLiteral("/api/accounts"));
        QVERIFY(result.done);
        QCOMPARE(result.error, QString());
        QVERIFY(result.document.isArray());
        QCOMPARE(m_server.requests().size(), before + 1);
        const HttpFixture::Request &sent = m_server.requests().last();
        QCOMPARE(sent.target, QByteArray("/api/accounts"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.headers.contains("authorization"), !authorization.isEmpty());
        QCOMPARE(sent.headers.value("authorization"), authorization);
    }

    void getFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("error"); // empty: the toolkit's own text
        QTest::addColumn<bool>("unauthorized");
        QTest::newRow("401 with message")
            << 401 << QByteArray(R"({"message":"Token expired"})") << QByteArray("application/json")
            << "Token expired" << true;
        QTest::newRow("401 without body")
            << 401 << QByteArray() << QByteArray("application/json") << "" << true;
        QTest::newRow("500 with message")
            << 500 << QByteArray(R"({"message":"Database down"})") << QByteArray("application/json")
            << "Database down" << false;
        QTest::newRow("500 with HTML") << 500 << QByteArray("<html><body>oops</body></html>")
                                       << QByteArray("text/html") << "" << false;
        QTest::newRow("500 with empty message") << 500 << QByteArray(R"({"message":""})")
                                                << QByteArray("application/json") << "" << false;
    }
    void getFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, error);
        QFETCH(bool, unauthorized);
        const HttpFixture::Answer answer = HttpFixture::reply(status, body, contentType);
        m_server.answer("/api/trades/open?accountId=a1", answer);
        ApiClient api;
        QStringList order;
        connect(&api, &ApiClient::unauthorized, this,
                [&] { order << QStringLiteral("unauthorized"); });
        const GetResult result =
            getAndWait(api, QStringLiteral("/api/trades/open?accountId=a1"), &order);
        QVERIFY(result.done);
        QVERIFY(result.document.isNull());
        QVERIFY(!result.error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(result.error, error);
        else if (status == 500)
            QVERIFY2(result.error.contains(u"server replied"), qPrintable(result.error));
        QCOMPARE(result.answeringUnauthorized, unauthorized);
        QVERIFY(!api.answeringUnauthorized());
        if (unauthorized)
            QCOMPARE(order,
                     QStringList({QStringLiteral("unauthorized"), QStringLiteral("callback")}));
        else
            QCOMPARE(order, QStringList({QStringLiteral("callback")}));
    }

    // The answer for a context that is gone runs nothing, yet an expired session is still told.
    void goneContextSkipsTheCompletion()
    {
        m_server.answer("/api/trades/history?accountId=gone",
                        HttpFixture::reply(401, R"({"message":"Token expired"})"));
        ApiClient api;
        QSignalSpy unauthorized(&api, &ApiClient::unauthorized);
        bool ran = false;
        auto *context = new QObject;
        api.get(QStringLiteral("/api/trades/history?accountId=gone"), context,
                [&](const QJsonDocument &, const QString &) { ran = true; });
        delete context;
        QVERIFY(unauthorized.wait(5000));
        QVERIFY(!ran);
    }

    void nonJsonAnswerIsANullDocument()
    {
        m_server.answer("/api/news/upcoming", HttpFixture::reply(200, "not json"));
        ApiClient api;
        const GetResult result = getAndWait(api, QStringLiteral("/api/news/upcoming"));
        QVERIFY(result.done);
        QCOMPARE(result.error, QString());
        QVERIFY(result.document.isNull());
    }

    void networkFailureText()
    {
        SettingsStore::instance().setServerUrl(
            QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
        ApiClient api;
        const GetResult result = getAndWait(api, QStringLiteral("/api/accounts"));
        SettingsStore::instance().setServerUrl(m_server.baseUrl());
        QVERIFY(result.done);
        QVERIFY2(result.error.contains(u"refused", Qt::CaseInsensitive), qPrintable(result.error));
    }

    void loginOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // empty: success
        QTest::newRow("success") << 200 << QByteArray(R"({"token":"tok-login","email":"t@x"})")
                                 << "";
        QTest::newRow("refused with message")
            << 401 << QByteArray(R"({"message":"Invalid email or password"})")
            << "Invalid email or password";
        QTest::newRow("2xx message wins") << 200 << QByteArray(R"({"message":"ok"})") << "ok";
        QTest::newRow("2xx without token")
            << 200 << QByteArray("{}") << "Unexpected server response";
        QTest::newRow("2xx not JSON")
            << 200 << QByteArray("<html/>") << "Unexpected server response";
    }
    void loginOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        SettingsStore &store = SettingsStore::instance();
        store.setRemember(false);
        store.setToken({});
        store.setEmail({});
        m_server.answer("/api/auth/login", HttpFixture::reply(status, body));
        ApiClient api;
        QSignalSpy succeeded(&api, &ApiClient::loginSucceeded);
        QSignalSpy failed(&api, &ApiClient::loginFailed);
        api.login(QStringLiteral("Trader@Example.test"), QStringLiteral("pw\"1"));
        QVERIFY(QTest::qWaitFor([&] { return succeeded.size() + failed.size() > 0; }, 5000));
        const HttpFixture::Request &sent = m_server.requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QVERIFY(!sent.headers.contains("authorization"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                 QJsonObject({{QStringLiteral("email"), QStringLiteral("Trader@Example.test")},
                              {QStringLiteral("password"), QStringLiteral("pw\"1")}}));
        if (failure.isEmpty()) {
            QCOMPARE(succeeded.size(), 1);
            const auto user = succeeded.first().first().value<UserRecord>();
            QCOMPARE(user.email, QStringLiteral("t@x"));
            QCOMPARE(user.token, QStringLiteral("tok-login"));
            QCOMPARE(store.token(), QStringLiteral("tok-login"));
            QCOMPARE(store.email(), QStringLiteral("Trader@Example.test"));
            // Remember was off: nothing is left behind for the next run.
            QCOMPARE(SettingsStore().token(), QString());
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), failure);
            QCOMPARE(store.token(), QString());
            QCOMPARE(store.email(), QString());
        }
    }

    void loginNetworkFailure()
    {
        SettingsStore::instance().setServerUrl(
            QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
        ApiClient api;
        QSignalSpy failed(&api, &ApiClient::loginFailed);
        api.login(QStringLiteral("a@b"), QStringLiteral("c"));
        QVERIFY(failed.wait(5000));
        SettingsStore::instance().setServerUrl(m_server.baseUrl());
        QVERIFY2(failed.first().first().toString().contains(u"refused", Qt::CaseInsensitive),
                 qPrintable(failed.first().first().toString()));
    }

    // A server that accepts and never answers: the time-out is said in words, for the login as
    // for every other request, not as a cancelled operation.
    void timeOutInWords()
    {
        HttpFixture::Answer silent;
        silent.silent = true;
        m_server.answer("/api/auth/login", silent);
        m_server.answer("/api/accounts?slow=1", silent);
        ApiClient api;
        api.setTransferTimeout(300);
        QSignalSpy failed(&api, &ApiClient::loginFailed);
        api.login(QStringLiteral("a@b"), QStringLiteral("c"));
        QVERIFY(failed.wait(10000));
        const QString expected =
            QStringLiteral("The server did not answer in time (no data for 0.3 seconds)");
        QCOMPARE(failed.first().first().toString(), expected);
        const GetResult get = getAndWait(api, QStringLiteral("/api/accounts?slow=1"));
        QVERIFY(get.done);
        QCOMPARE(get.error, expected);
    }

    // The network layer may send a login again after a dropped connection; the key lets the
    // server answer the repeat with the first answer instead of a second session.
    void loginCarriesAnIdempotencyKey()
    {
        m_server.answer("/api/auth/login", HttpFixture::reply(200, R"({"token":"t"})"));
        ApiClient api;
        QSignalSpy succeeded(&api, &ApiClient::loginSucceeded);
        api.login(QStringLiteral("a@b"), QStringLiteral("c"));
        QVERIFY(succeeded.wait(5000));
        api.login(QStringLiteral("a@b"), QStringLiteral("c"));
        QVERIFY(succeeded.wait(5000));
        const auto &requests = m_server.requests();
        const QByteArray first = requests.at(requests.size() - 2).headers.value("idempotency-key");
        const QByteArray second = requests.last().headers.value("idempotency-key");
        QCOMPARE(first.size(), 36);
        QVERIFY(first != second);
    }

    // A redirect must never carry the bearer token to another origin.
    void tokenStaysWithItsOrigin()
    {
        HttpFixture elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.answer("/steal", HttpFixture::reply(200, "[]"));
        HttpFixture::Answer redirect = HttpFixture::reply(302, {}, "text/plain");
        redirect.extraHeaders.append({"Location", elsewhere.baseUrl().toUtf8() + "/steal"});
        m_server.answer("/api/accounts?moved=1", redirect);
        SettingsStore::instance().setToken(QStringLiteral("tok-secret"));
        ApiClient api;
        const GetResult get = getAndWait(api, QStringLiteral("/api/accounts?moved=1"));
        QVERIFY(get.done);

        bool posted = false;
        api.post(QStringLiteral("/api/accounts?moved=1"), QJsonObject(), &api,
                 [&](QNetworkReply *) { posted = true; });
        QVERIFY(QTest::qWaitFor([&] { return posted; }, 5000));
        for (const HttpFixture::Request &request : elsewhere.requests())
            QVERIFY(!request.headers.contains("authorization"));
    }

    void writesUseTheirMethods()
    {
        m_server.answer("/api/trades/modify/t%2F1", HttpFixture::reply(200, "{}"));
        m_server.answer("/api/drawings/d1", HttpFixture::reply(200, "{}"));
        SettingsStore::instance().setToken(QStringLiteral("tok-w"));
        ApiClient api;
        QList<int> statuses;
        const auto done = [&](QNetworkReply *reply) {
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        api.post(QStringLiteral("/api/drawings/d1"), QJsonObject(), &api, done);
        api.post(QStringLiteral("/api/drawings/d1"), QJsonObject(), &api, done);
        api.put(QStringLiteral("/api/trades/modify/t%2F1"),
                QJsonObject{{QStringLiteral("stopLoss"), 1.5}}, &api, done);
        api.deleteResource(QStringLiteral("/api/drawings/d1"), &api, done);
        QVERIFY(QTest::qWaitFor([&] { return statuses.size() == 4; }, 5000));
        QCOMPARE(statuses, QList<int>({200, 200, 200, 200}));
        const auto &requests = m_server.requests();
        const auto sentPut = std::find_if(requests.begin(), requests.end(),
                                          [](const auto &r) { return r.method == "PUT"; });
        QVERIFY(sentPut != requests.end());
        QCOMPARE(sentPut->body, QByteArray(R"({"stopLoss":1.5})"));
        QCOMPARE(sentPut->headers.value("authorization"), QByteArray("Bearer tok-w"));
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const auto &r) {
            return r.method == "DELETE" && r.target == "/api/drawings/d1" && r.body.isEmpty();
        }));
        // Each POST carries a key of its own, so a resent one can be told from a new one.
        QSet<QByteArray> keys;
        for (const auto &request : requests) {
            if (request.method == "POST" && request.target == "/api/drawings/d1")
                keys.insert(request.headers.value("idempotency-key"));
        }
        QCOMPARE(keys.size(), 2);
        QVERIFY(!keys.contains(QByteArray()));
        QVERIFY(!sentPut->headers.contains("idempotency-key"));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_apiclient.moc"
