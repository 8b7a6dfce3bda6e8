/*
 * Checks the simulator's HTTP interface end to end: one simulator process is started, logged in to
 * once, and queried by the tests through that shared process and token. Table-driven tests take
 * their rows from a slot of the same name ending in _data, and compare status codes, JSON shapes
 * and values. Tests that need other start options run a process of their own. Users added by one
 * test remain for the later ones, so each added account has its own e-mail address. The shared
 * process is stopped at the very end, when its exit code and sanitizer report are checked.
 */
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// REST answers of the simulator: authentication, shapes of every record, candles.
class TestSimApi final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds this slot and cleanupTestCase by name and runs them before the first and after
    // the last test. A failure here skips the tests, so they can rely on a running simulator and a
    // token.
    void initTestCase();
    void cleanupTestCase();
    void publicSettings();
    // QtTest calls a _data slot before the test whose name it extends, then runs that test once
    // per row. Renaming one without the other breaks the pairing, and QFETCH then finds no data.
    void loginAnswers_data();
    void loginAnswers();
    void unauthorizedWithoutValidToken_data();
    void unauthorizedWithoutValidToken();
    void accountsShape();
    void tradeListsAndOwnership();
    void candlesShape_data();
    void candlesShape();
    void seedFixesPricesAndHistory();
    void deepHistory_data();
    void deepHistory();
    void candleRefusals_data();
    void candleRefusals();
    void newsAndAppcast();
    void drawingsPerUserSymbolAndAccount();
    void drawingRefusals_data();
    void drawingRefusals();
    void badInput_data();
    void badInput();
    void refusedOptions_data();
    void refusedOptions();
    void publicUrlOption();

private:
    // Supplies the temporary directory used by refusedOptions. Members are built in declaration
    // order and destroyed in reverse, so this one outlives m_sim.
    TestEnv m_env;
    SimProcess m_sim;
    // Session token of the demo user, set once in initTestCase and sent with the authorised
    // requests that follow.
    QString m_token;
};

void TestSimApi::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    m_token = m_sim.login();
    QVERIFY(!m_token.isEmpty());
}

// Asked without a token, since a client needs these settings before it can log in. Without a
// --public-url option the advertised address equals the one the simulator listens on;
// publicUrlOption covers the other case.
void TestSimApi::publicSettings()
{
    const auto a = m_sim.request("GET", QStringLiteral("/api/settings/public"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.object().value("settings").toObject().value("terminalServerUrl").toString(),
             m_sim.baseUrl());
}

void TestSimApi::loginAnswers_data()
{
    // The message column is left empty for the rows that expect 200, where loginAnswers checks the
    // token and e-mail instead.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("right") << QByteArray(R"({"email":"demo@korvane.test","password":"demo"})")
                           << 200 << QString();
    // Blanks around the address and its letter case do not matter, while the next row shows that
    // the case of the password does.
    QTest::newRow("e-mail case and blanks")
        << QByteArray(R"({"email":"  Demo@Korvane.TEST ","password":"demo"})") << 200 << QString();
    QTest::newRow("wrong password")
        << QByteArray(R"({"email":"demo@korvane.test","password":"Demo"})") << 401
        << "Invalid email or password";
    // An unknown user gets the same status and text as a wrong password, so the answer does not
    // reveal which addresses exist.
    QTest::newRow("unknown user") << QByteArray(
                                         R"({"email":"nobody@korvane.test","password":"demo"})")
                                  << 401 << "Invalid email or password";
    // A value of the wrong type counts as missing: the answer is 400 and not 401, as no
    // credentials were compared.
    QTest::newRow("password a number")
        << QByteArray(R"({"email":"demo@korvane.test","password":1})") << 400
        << "Email and password are required";
    QTest::newRow("not json") << QByteArray("email=demo") << 400 << "Malformed JSON body";
    // This body is valid JSON, but a login must be an object, so it is refused with the same text
    // as unparsable input.
    QTest::newRow("array") << QByteArray("[1]") << 400 << "Malformed JSON body";
}

void TestSimApi::loginAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Raw body: request() would serialise an object.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(m_sim.baseUrl() + "/api/auth/login"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.post(req, body);
    // qWaitFor keeps the event loop running, which the network access manager needs to deliver the
    // answer. A timeout fails the test after 10 seconds.
    QVERIFY(QTest::qWaitFor([reply]() { return reply->isFinished(); }, 10000));
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // When a check above fails, the function returns before this line; the reply is then destroyed
    // together with nam, its parent.
    delete reply;
    if (status == 200) {
        const QString token = o.value("token").toString();
        // 43 characters of the URL-safe base64 alphabet are what 32 bytes take without padding:
        // 256 bits at 6 per character, rounded up.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(token).hasMatch());
        // The answer carries the stored form of the address, even for the row that sent it in
        // mixed case with blanks around it.
        QCOMPARE(o.value("email").toString(), SimProcess::demoEmail());
        // The token grants access to the account, so it must not turn up in what the simulator
        // prints, such as its request log.
        QVERIFY(!m_sim.output().contains(token));
    } else {
        QCOMPARE(o.value("message").toString(), message);
        QVERIFY(!o.contains("token"));
    }
}

void TestSimApi::unauthorizedWithoutValidToken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    for (const char *p :
         {"/api/accounts", "/api/trades/open?accountId=x", "/api/news/upcoming",
          "/api/candles?symbol=EURUSD&timeframe=1h", "/api/drawings?symbol=EURUSD"}) {
        // The tag is built in a temporary that dies at the end of the statement; this works
        // because newRow copies the text.
        QTest::newRow(QByteArray(QByteArray(p) + " no token").constData())
            << QString::fromLatin1(p) << QString();
        QTest::newRow(QByteArray(QByteArray(p) + " forged token").constData())
            << QString::fromLatin1(p) << QStringLiteral("abc");
    }
}

void TestSimApi::unauthorizedWithoutValidToken()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    const auto a = m_sim.request("GET", path, {}, token);
    QCOMPARE(a.status, 401);
    QVERIFY(!a.body.object().value("message").toString().isEmpty());
}

// Pins the order of the demo user's accounts as well as their fields: other tests pick an account
// by its index.
void TestSimApi::accountsShape()
{
    const auto a = m_sim.request("GET", "/api/accounts", {}, m_token);
    QCOMPARE(a.status, 200);
    const QJsonArray accounts = a.body.array();
    QCOMPARE(accounts.size(), 5);
    QStringList statuses;
    for (const QJsonValue v : accounts) {
        const QJsonObject o = v.toObject();
        QVERIFY(!o.value("id").toString().isEmpty());
        QVERIFY(o.value("Plan").toObject().contains("name"));
        QVERIFY(o.value("Plan").toObject().value("steps").isDouble());
        QVERIFY(o.value("phase").isDouble());
        QVERIFY(o.value("balance").isDouble());
        QVERIFY(o.value("isWallet").isBool());
        QVERIFY(o.value("isFunded").isBool());
        statuses << o.value("status").toString();
    }
    QVERIFY(accounts.at(0).toObject().value("isWallet").toBool());
    QCOMPARE(accounts.at(1).toObject().value("Plan").toObject().value("steps").toInt(), 2);
    QCOMPARE(statuses, QStringList({"ACTIVE", "ACTIVE", "FAILED", "ACTIVE", "ACTIVE"}));
    QVERIFY(accounts.at(3).toObject().value("isFunded").toBool());
    QCOMPARE(accounts.at(4).toObject().value("type").toString(), QStringLiteral("DEMO"));
    // One log line per request: method, path, status, milliseconds.
    QVERIFY(
        QRegularExpression("\\nGET /api/accounts 200 \\d+ms\\n").match(m_sim.output()).hasMatch());
}

void TestSimApi::tradeListsAndOwnership()
{
    const QString challenge = m_sim.accountId(m_token, 1);
    for (const char *which : {"open", "pending", "history"}) {
        const auto a = m_sim.request(
            "GET", QStringLiteral("/api/trades/%1?accountId=%2").arg(which, challenge), {},
            m_token);
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.isArray());
    }
    const QJsonArray history =
        m_sim.request("GET", "/api/trades/history?accountId=" + challenge, {}, m_token)
            .body.array();
    // Has to come before first(), which must not be called on an empty array.
    QVERIFY(!history.isEmpty());
    const QJsonObject t = history.first().toObject();
    for (const char *member :
         {"id", "accountId", "symbol", "type", "orderKind", "status", "lotSize", "entryPrice",
          "exitPrice", "commission", "swap", "pnl", "createdAt", "closedAt", "updatedAt"})
        QVERIFY2(t.contains(member), member);
    QVERIFY(QDateTime::fromString(t.value("closedAt").toString(), Qt::ISODateWithMs).isValid());

    // Another user sees none of the demo user's accounts.
    QVERIFY(m_sim.control("add_user", {{"email", "second@korvane.test"}, {"password", "pw2"}}));
    // The login needs the user that the control command has just created, hence the check on that
    // command first.
    const QString other = m_sim.login("second@korvane.test", "pw2");
    QVERIFY(!other.isEmpty());
    // Someone else's account is answered with 404, as if it did not exist, rather than with 403.
    QCOMPARE(m_sim.request("GET", "/api/trades/open?accountId=" + challenge, {}, other).status,
             404);
    const QJsonArray theirs = m_sim.request("GET", "/api/accounts", {}, other).body.array();
    // A new user gets five accounts too, so the loop below has to show that their ids differ from
    // the demo user's.
    QCOMPARE(theirs.size(), 5);
    for (const QJsonValue v : theirs)
        QVERIFY(v.toObject().value("id").toString() != challenge);
    // With no accountId at all the request itself is at fault, which gives 400 even with a valid
    // token.
    QCOMPARE(m_sim.request("GET", "/api/trades/open", {}, m_token).status, 400);
}

void TestSimApi::candlesShape_data()
{
    QTest::addColumn<QString>("timeframe");
    QTest::addColumn<qint64>("barMs");
    QTest::newRow("M1") << "1m" << 60000LL;
    QTest::newRow("M5") << "5m" << 300000LL;
    QTest::newRow("M15") << "15m" << 900000LL;
    QTest::newRow("H1") << "1h" << 3600000LL;
    QTest::newRow("H4") << "4h" << 14400000LL;
    QTest::newRow("D1") << "1d" << 86400000LL;
    QTest::newRow("W1") << "1w" << 604800000LL;
    // A month bar is a fixed 30 days, 30 * 86400000 ms, and not a calendar month. That lets
    // candlesShape apply the same modulo and spacing checks to every timeframe.
    QTest::newRow("MN") << "1mn" << 2592000000LL;
}

void TestSimApi::candlesShape()
{
    QFETCH(QString, timeframe);
    QFETCH(qint64, barMs);
    const auto a =
        m_sim.request("GET", "/api/candles?symbol=USDJPY&timeframe=" + timeframe, {}, m_token);
    QCOMPARE(a.status, 200);
    const QJsonArray bars = a.body.array();
    QVERIFY(bars.size() >= 200 && bars.size() <= 1000);
    // Zero means that no bar has been seen yet, so the spacing check starts with the second bar.
    qint64 previous = 0;
    static const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    for (const QJsonValue v : bars) {
        const QJsonObject b = v.toObject();
        const QString ts = b.value("timestamp").toString();
        QVERIFY2(iso.match(ts).hasMatch(), qPrintable(ts));
        const qint64 t = QDateTime::fromString(ts, Qt::ISODateWithMs).toMSecsSinceEpoch();
        // Bars start on whole multiples of their length since the epoch. Weekly bars therefore
        // begin on a Thursday, the weekday of 1 January 1970.
        QCOMPARE(t % barMs, 0);
        if (previous)
            QCOMPARE(t - previous, barMs);
        previous = t;
        const double o = b.value("open").toDouble(), h = b.value("high").toDouble(),
                     l = b.value("low").toDouble(), c = b.value("close").toDouble();
        QVERIFY(l > 0 && l <= o && l <= c && h >= o && h >= c);
        QVERIFY(b.value("volume").isDouble());
    }
    // The forming bar is the current one and closes at the live mid price.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Rounds the clock down to the start of its bar: for M1, 1700000030000 % 60000 is 50000, so
    // the last bar must start at 1699999980000.
    QCOMPARE(previous, now - now % barMs);
}

void TestSimApi::seedFixesPricesAndHistory()
{
    // Bars before the simulators' start come from the seed alone (the last two may hold live
    // ticks when a bar boundary falls between the starts).
    auto history = [](SimProcess &sim) {
        // Each simulator process issues its own tokens, so m_token would not do for the other two.
        const QString token = sim.login();
        QJsonArray bars =
            sim.request("GET", "/api/candles?symbol=XAUUSD&timeframe=4h", {}, token).body.array();
        bars.removeLast();
        bars.removeLast();
        return bars;
    };
    // Runs with the default seed, as m_sim does, and so has to reproduce its bars exactly. The
    // next one differs by its seed alone.
    SimProcess same;
    SimProcess other({QStringLiteral("--seed"), QStringLiteral("2")});
    QVERIFY2(same.start(), qPrintable(same.lastError()));
    QVERIFY2(other.start(), qPrintable(other.lastError()));
    const QJsonArray mine = history(m_sim);
    // Two empty arrays would compare equal and prove nothing; the first bar is also needed below.
    QVERIFY(!mine.isEmpty());
    QCOMPARE(history(same), mine);
    QVERIFY(history(other) != mine);
    // So is the deep history, however far back.
    const QString before =
        QString::number(QDateTime::fromString(mine.first().toObject().value("timestamp").toString(),
                                              Qt::ISODateWithMs)
                            .toMSecsSinceEpoch() -
                        qint64(50000) * 14400000);
    const auto deep = [&before](SimProcess &sim) {
        return sim
            .request("GET", "/api/candles?symbol=XAUUSD&timeframe=4h&limit=50&to=" + before, {},
                     sim.login())
            .body.array();
    };
    // Makes sure there are bars to compare, as the equality below would also hold for two empty
    // pages.
    QCOMPARE(deep(m_sim).size(), 50);
    QCOMPARE(deep(same), deep(m_sim));
    QVERIFY(deep(other) != deep(m_sim));
}

void TestSimApi::deepHistory_data()
{
    QTest::addColumn<QString>("timeframe");
    QTest::addColumn<qint64>("barMs");
    QTest::newRow("M1") << "1m" << 60000LL;
    QTest::newRow("H1") << "1h" << 3600000LL;
}

void TestSimApi::deepHistory()
{
    QFETCH(QString, timeframe);
    QFETCH(qint64, barMs);
    // Returns up to 1000 bars that end before the given time. A lambda with a result cannot use
    // QCOMPARE, whose failure is a plain return. A refused request thus yields an array of one odd
    // element, which fails the size checks below, including the one that expects 0.
    const auto page = [&](qint64 to) {
        const auto a =
            m_sim.request("GET",
                          "/api/candles?symbol=EURUSD&limit=1000&timeframe=" + timeframe +
                              "&to=" + QString::number(to),
                          {}, m_token);
        return a.status == 200 ? a.body.array() : QJsonArray{QJsonValue("refused")};
    };
    const auto timeOf = [](const QJsonValue &bar) {
        return QDateTime::fromString(bar.toObject().value("timestamp").toString(),
                                     Qt::ISODateWithMs)
            .toMSecsSinceEpoch();
    };
    // Every page is whole bars before "to", without a gap, and each bar opens where the one
    // before it closed: the generated blocks join up.
    const auto checkPage = [&](const QJsonArray &bars, qint64 to) {
        // A failed check leaves this lambda but not the test function, which runs on with the
        // failure recorded. An empty page passes, so the callers check the size themselves.
        for (qsizetype i = 0; i < bars.size(); ++i) {
            QVERIFY(timeOf(bars.at(i)) < to);
            if (i == 0)
                continue;
            QCOMPARE(timeOf(bars.at(i)) - timeOf(bars.at(i - 1)), barMs);
            // QCOMPARE compares doubles with a small relative tolerance, so rounding in the last
            // digits does not count as a gap.
            QCOMPARE(bars.at(i).toObject().value("open").toDouble(),
                     bars.at(i - 1).toObject().value("close").toDouble());
        }
    };
    const QJsonArray newest =
        m_sim
            .request("GET", "/api/candles?symbol=EURUSD&limit=1&timeframe=" + timeframe, {},
                     m_token)
            .body.array();
    QCOMPARE(newest.size(), 1);
    // The simulator's own newest bar is the anchor for all page limits, so they fall on bar
    // boundaries and stay put if a new bar starts meanwhile.
    const qint64 forming = timeOf(newest.first());
    // Across the newest block's end, 500 bars back.
    const qint64 near = forming - 500 * barMs;
    const QJsonArray across = page(near);
    QCOMPARE(across.size(), 1000);
    // The limit is exclusive: the page holds the bars from 1500 to 501 places before the forming
    // one.
    QCOMPARE(timeOf(across.last()), near - barMs);
    checkPage(across, near);
    // Past 100,000 bars back there is still history; past the deep history's end there is none.
    const qint64 far = forming - 100400 * barMs;
    const QJsonArray deep = page(far);
    // About 600 bars are left of the 1000 asked for, so history ends some 101,000 bars back
    // (100,400 + 600). The margin of 10 either way leaves room for a shifted end. The last check,
    // at 102,000 bars, lies beyond it.
    QVERIFY2(deep.size() >= 590 && deep.size() <= 610, qPrintable(QString::number(deep.size())));
    checkPage(deep, far);
    QCOMPARE(page(forming - 102000 * barMs).size(), 0);
}

void TestSimApi::candleRefusals_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown symbol") << "symbol=NOPE&timeframe=1h" << 404;
    QTest::newRow("unknown timeframe") << "symbol=EURUSD&timeframe=2h" << 400;
    QTest::newRow("timeframe case") << "symbol=EURUSD&timeframe=1H" << 400;
    // A missing symbol is treated like an unknown one and gives 404, while a bad timeframe, limit
    // or time gives 400.
    QTest::newRow("no symbol") << "timeframe=1h" << 404;
    QTest::newRow("absurd limit") << "symbol=EURUSD&timeframe=1h&limit=99999999" << 400;
    QTest::newRow("to not a number") << "symbol=EURUSD&timeframe=1h&to=soon" << 400;
    QTest::newRow("to before the epoch") << "symbol=EURUSD&timeframe=1h&to=-5" << 400;
}

void TestSimApi::candleRefusals()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    const auto a = m_sim.request("GET", "/api/candles?" + query, {}, m_token);
    QCOMPARE(a.status, status);
    QVERIFY(!a.body.object().value("message").toString().isEmpty());
}

void TestSimApi::newsAndAppcast()
{
    const auto n = m_sim.request("GET", "/api/news/upcoming", {}, m_token);
    QCOMPARE(n.status, 200);
    QCOMPARE(n.body.object().value("settings").toObject().value("notifyMin").toInt(), 15);
    const QJsonArray events = n.body.object().value("events").toArray();
    int soonHigh = 0;
    for (const QJsonValue v : events) {
        const QJsonObject e = v.toObject();
        QVERIFY(!e.value("id").toString().isEmpty());
        QVERIFY(
            QDateTime::fromString(e.value("eventTime").toString(), Qt::ISODateWithMs).isValid());
        if (e.value("impact").toString() == "HIGH" && e.value("minutesUntil").toInt() >= 0 &&
            e.value("minutesUntil").toInt() <= 30)
            ++soonHigh;
    }
    // At least two high-impact events must lie within the next 30 minutes, so that a client has
    // something to warn about under the 15-minute setting checked above.
    QVERIFY(soonHigh >= 2);

    const auto a = m_sim.request("GET", "/desktop/appcast.xml");
    QCOMPARE(a.status, 200);
    // The download link must be absolute and start with the simulator's own address. The feed is
    // fetched without a token.
    QVERIFY(a.raw.contains(
        QByteArray("<enclosure url=\"" + m_sim.baseUrl().toUtf8() + "/desktop/download/")));
    QVERIFY(a.raw.contains("korvane:version=\"1.0.2\""));
}

void TestSimApi::drawingsPerUserSymbolAndAccount()
{
    const QString account = m_sim.accountId(m_token, 1);
    // The two points mix the accepted forms on purpose: time as text with price as a number, then
    // the reverse. The checks below expect one form back: time as text, price as a number and the
    // colour in lower case.
    const QJsonObject line{
        {"symbol", "EURUSD"},
        {"accountId", account},
        {"toolType", "trendline"},
        {"points", QJsonArray{QJsonObject{{"time", "1700000000000"}, {"price", 1.08}},
                              QJsonObject{{"time", 1700003600000.0}, {"price", "1.09"}}}},
        {"style", QJsonObject{{"color", "#FF8800"}}}};
    const auto created = m_sim.request("POST", "/api/drawings", line, m_token);
    QCOMPARE(created.status, 201);
    const QString id = created.body.object().value("id").toString();
    QVERIFY(!id.isEmpty());

    const QJsonArray listed =
        m_sim.request("GET", "/api/drawings?symbol=EURUSD&accountId=" + account, {}, m_token)
            .body.array();
    QCOMPARE(listed.size(), 1);
    const QJsonObject d = listed.first().toObject();
    QCOMPARE(d.value("id").toString(), id);
    // Milliseconds sent as a floating-point number must come back as plain digits, without an
    // exponent or a fraction.
    QCOMPARE(d.value("points").toArray().at(1).toObject().value("time").toString(),
             QStringLiteral("1700003600000"));
    QCOMPARE(d.value("points").toArray().at(1).toObject().value("price").toDouble(), 1.09);
    QCOMPARE(d.value("style").toObject().value("color").toString(), QStringLiteral("#ff8800"));
    QVERIFY(m_sim.request("GET", "/api/drawings?symbol=GBPUSD&accountId=" + account, {}, m_token)
                .body.array()
                .isEmpty());
    // A drawing tied to an account is not listed when the query names no account.
    QVERIFY(
        m_sim.request("GET", "/api/drawings?symbol=EURUSD", {}, m_token).body.array().isEmpty());

    // Another user can neither see nor delete it.
    m_sim.control("add_user", {{"email", "third@korvane.test"}, {"password", "pw3"}});
    const QString other = m_sim.login("third@korvane.test", "pw3");
    QCOMPARE(
        m_sim.request("GET", "/api/drawings?symbol=EURUSD&accountId=" + account, {}, other).status,
        404);
    QCOMPARE(m_sim.request("DELETE", "/api/drawings/" + id, {}, other).status, 404);
    // Success here also shows that the other user's attempt left the drawing in place. Deleting it
    // a second time then gives 404.
    QCOMPARE(m_sim.request("DELETE", "/api/drawings/" + id, {}, m_token).status, 200);
    QCOMPARE(m_sim.request("DELETE", "/api/drawings/" + id, {}, m_token).status, 404);
    QVERIFY(m_sim.request("GET", "/api/drawings?symbol=EURUSD&accountId=" + account, {}, m_token)
                .body.array()
                .isEmpty());
}

void TestSimApi::drawingRefusals_data()
{
    QTest::addColumn<QJsonObject>("body");
    // A valid point, so that the rows using it are refused for the one field they get wrong.
    const QJsonArray one{QJsonObject{{"time", "1"}, {"price", 1.0}}};
    QTest::newRow("tool case") << QJsonObject{
        {"symbol", "EURUSD"}, {"toolType", "HLINE"}, {"points", one}};
    QTest::newRow("unknown symbol")
        << QJsonObject{{"symbol", "NOPE"}, {"toolType", "hline"}, {"points", one}};
    QTest::newRow("no points") << QJsonObject{
        {"symbol", "EURUSD"}, {"toolType", "hline"}, {"points", QJsonArray{}}};
    QTest::newRow("time not digits")
        << QJsonObject{{"symbol", "EURUSD"},
                       {"toolType", "hline"},
                       {"points", QJsonArray{QJsonObject{{"time", "12a"}, {"price", 1.0}}}}};
    // Builds a trendline with a valid first point, so the refusal must come from the second one,
    // which carries the value under test.
    const auto at = [](const QJsonValue &time, const QJsonValue &price) {
        return QJsonObject{
            {"symbol", "EURUSD"},
            {"toolType", "trendline"},
            {"points", QJsonArray{QJsonObject{{"time", "1709600400000"}, {"price", 1.08}},
                                  QJsonObject{{"time", time}, {"price", price}}}}};
    };
    QTest::newRow("time past the year 9999") << at("9999999999999999", 1.08);
    // This is midnight UTC on 1 January of the year 10000, the first millisecond past the limit.
    QTest::newRow("time past the year 9999 as a number") << at(253402300800000.0, 1.08);
    QTest::newRow("price far beyond any price") << at("1709600400000", 1e308);
    // The price is sent as text here, so the range has to be checked after conversion as well.
    QTest::newRow("price far below zero") << at("1709600400000", "-2e9");
    QTest::newRow("price text") << QJsonObject{
        {"symbol", "EURUSD"},
        {"toolType", "hline"},
        {"points", QJsonArray{QJsonObject{{"time", "1"}, {"price", "x"}}}}};
    QTest::newRow("bad colour") << QJsonObject{{"symbol", "EURUSD"},
                                               {"toolType", "hline"},
                                               {"points", one},
                                               {"style", QJsonObject{{"color", "red; drop"}}}};
    QTest::newRow("foreign account") << QJsonObject{{"symbol", "EURUSD"},
                                                    {"toolType", "hline"},
                                                    {"points", one},
                                                    {"accountId", "000000000000000000000000"}};
}

void TestSimApi::drawingRefusals()
{
    QFETCH(QJsonObject, body);
    const auto a = m_sim.request("POST", "/api/drawings", body, m_token);
    QVERIFY2(a.status >= 400 && a.status < 500, a.raw.constData());
    QVERIFY(!a.body.object().value("message").toString().isEmpty());
    // A refused drawing must not have been stored. This relies on no other test leaving a EURUSD
    // drawing without an account.
    QVERIFY(
        m_sim.request("GET", "/api/drawings?symbol=EURUSD", {}, m_token).body.array().isEmpty());
}

void TestSimApi::badInput_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Two MiB of text that is not JSON either: expecting 413 and not 400 means the size is judged
    // before the body is parsed.
    QTest::newRow("huge body") << QByteArray("POST") << "/api/trades/place"
                               << QByteArray(qsizetype{2} * 1024 * 1024, 'x') << 413;
    QTest::newRow("truncated json")
        << QByteArray("POST") << "/api/trades/place" << QByteArray("{\"symbol\":") << 400;
    // The path exists but not for this method, which gives 405; the next row's path does not exist
    // at all and gives 404.
    QTest::newRow("wrong method") << QByteArray("DELETE") << "/api/accounts" << QByteArray() << 405;
    QTest::newRow("unknown path") << QByteArray("GET") << "/api/nothing" << QByteArray() << 404;
    QTest::newRow("id with slash")
        << QByteArray("POST") << "/api/trades/close/a/b" << QByteArray("{}") << 404;
    QTest::newRow("close unknown id")
        << QByteArray("POST") << "/api/trades/close/abc" << QByteArray("{}") << 404;
}

void TestSimApi::badInput()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(m_sim.baseUrl() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Every row carries a valid token, so a refusal comes from the input and not from a missing
    // login.
    req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    // Sends the method and body exactly as the row gives them, which allows broken JSON and
    // unusual methods.
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QVERIFY(QTest::qWaitFor([reply]() { return reply->isFinished(); }, 15000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QVERIFY(
        !QJsonDocument::fromJson(reply->readAll()).object().value("message").toString().isEmpty());
    delete reply;
    // The server is still there.
    QCOMPARE(m_sim.request("GET", "/api/accounts", {}, m_token).status, 200);
}

void TestSimApi::refusedOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0:5001"}
                                 << "not a loopback address";
    QTest::newRow("lan address") << QStringList{"--listen", "192.168.1.10:5001"}
                                 << "not a loopback address";
    QTest::newRow("public with the default password")
        << QStringList{"--listen", "0.0.0.0:5001", "--public"} << "choose a demo password";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "invalid --listen";
    QTest::newRow("rate zero") << QStringList{"--rate", "0"} << "invalid --rate";
    QTest::newRow("tls one file") << QStringList{"--tls", "cert.pem"} << "needs 2 value";
    QTest::newRow("unknown") << QStringList{"--verbose"} << "unknown option";
}

void TestSimApi::refusedOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    // Joins both output streams, so the message is found whichever one it is written to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Started directly because these runs must end by themselves instead of coming up. The row's
    // options follow --data, which points to a directory apart from the shared simulator's.
    p.start(qEnvironmentVariable("KORVANE_SIM_BINARY"),
            QStringList{"--data", m_env.tempDir() + "/refused"} + args);
    // A simulator that accepted the options would keep running, and the wait would fail after 10
    // seconds.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(QString::fromUtf8(p.readAll()).contains(message), qPrintable(message));
}

// The option's text is passed on unchanged, with its outer blanks and final slash. It reaches the
// process as a single argument without a shell, so the blanks survive.
void TestSimApi::publicUrlOption()
{
    SimProcess sim(
        {QStringLiteral("--public-url"), QStringLiteral(" https://trade.example.test:5001/ ")});
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    const auto a = sim.request("GET", "/api/settings/public");
    QCOMPARE(a.body.object().value("settings").toObject().value("terminalServerUrl").toString(),
             QStringLiteral(" https://trade.example.test:5001/ "));
}

void TestSimApi::cleanupTestCase()
{
    // The process has to end first: its exit code does not exist before that, and a sanitizer may
    // report as late as at exit. With the report compared before the code, a failure shows its
    // text.
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
    QCOMPARE(m_sim.lastExitCode(), 0);
}

// Provides a main with a QCoreApplication, enough for the event loop that networking and processes
// need, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSimApi)
#include "test_sim_api.moc"
