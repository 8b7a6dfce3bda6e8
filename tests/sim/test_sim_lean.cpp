// The lean profile (--lean): each record keeps exactly what a client may read from it, read by
// a client's rules (numbers or numeric text, defaults for missing members) it says what the full
// record says, nothing else comes but an unknown member or two, and with one seed the same data
// is sent in the same shape. Also the answers it gives for creates and deletes, its closed
// connections, its feed, and what keeps the full form.
#include "net/records.h"

#include "feedprobe.h"
#include "simprocess.h"
#include "testenv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

// How a client reads a member: 's' string, 'n' number or numeric text, 'b' boolean, 'i' integer
// with a default, 'm' minutes (integer, default 0, one minute of clock between the requests),
// 't' time stamp, 'c' text compared without case, 'k' order kind ("MARKET" or empty), 'p' the
// status as far as a client tells it ("PENDING" or a position).
struct Member
{
    QString name;
    char kind = 's';
    int defaultValue = 0;
};
Q_DECLARE_METATYPE(QList<Member>)

namespace {

struct Raw
{
    int status = 0;
    QByteArray head; // status line and headers, lower case
    QByteArray body;
    bool closed = false; // the server closed the connection after the answer
};

// One request on a connection of its own, as a client would send it (no fixture header).
Raw rawRequest(quint16 port, const QByteArray &method, const QByteArray &path,
               const QString &token = {}, const QByteArray &body = {})
{
    Raw raw;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return raw;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token.toLatin1() + "\r\n";
    request +=
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body;
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    raw.closed = socket.state() != QAbstractSocket::ConnectedState;
    const qsizetype end = answer.indexOf("\r\n\r\n");
    raw.head = answer.left(end).toLower();
    raw.body = end < 0 ? QByteArray() : answer.mid(end + 4);
    raw.status = answer.mid(9, 3).toInt();
    return raw;
}

QVariant readMember(const QJsonObject &o, const Member &m)
{
    const QJsonValue v = o.value(m.name);
    switch (m.kind) {
    case 'n':
        return jsonNumber(v);
    case 'b':
        return v.toBool(false);
    case 'i':
    case 'm':
        return v.toInt(m.defaultValue);
    case 't': // to the second: milliseconds are optional
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toSecsSinceEpoch();
    case 'c':
        return v.toString().toUpper();
    case 'k':
        return v.toString() == QLatin1String("MARKET") ? QString() : v.toString();
    case 'p':
        return v.toString() == QLatin1String("PENDING");
    default:
        return v.toString();
    }
}

const QSet<QString> &unknownMembers()
{
    static const QSet<QString> names = {QStringLiteral("revision"), QStringLiteral("region"),
                                        QStringLiteral("flags"), QStringLiteral("meta"),
                                        QStringLiteral("note")};
    return names;
}

// The first difference between the two records as a client reads them, or an empty text.
QString compareRecords(const QJsonObject &full, const QJsonObject &lean,
                       const QList<Member> &members, const QStringList &alsoAllowed = {})
{
    QSet<QString> allowed = unknownMembers();
    for (const Member &m : members) {
        allowed.insert(m.name);
        const QVariant a = readMember(full, m);
        const QVariant b = readMember(lean, m);
        const bool same = m.kind == 'm'   ? std::abs(a.toInt() - b.toInt()) <= 1
                          : m.kind == 'n' ? std::abs(a.toDouble() - b.toDouble()) < 1e-9
                                          : a == b;
        if (!same)
            return QStringLiteral("%1: %2 / %3").arg(m.name, a.toString(), b.toString());
    }
    for (const QString &name : alsoAllowed)
        allowed.insert(name);
    for (const QString &name : lean.keys())
        if (!allowed.contains(name))
            return QStringLiteral("%1 should not be sent").arg(name);
    return {};
}

QList<Member> tradeMembers(const QList<Member> &more)
{
    QList<Member> members = {{"id"},
                             {"accountId"},
                             {"symbol"},
                             {"type"},
                             {"orderKind", 'k'},
                             {"status", 'p'},
                             {"lotSize", 'n'},
                             {"stopLoss", 'n'},
                             {"takeProfit", 'n'},
                             {"createdAt", 't'}};
    return members + more;
}

// The top-level elements of a JSON array, as the text they were sent in.
QList<QByteArray> elementTexts(const QByteArray &array)
{
    QList<QByteArray> out;
    int depth = 0;
    bool inString = false;
    qsizetype start = 1;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const char c = array.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0)
                out.append(array.mid(start, i - start));
        } else if (c == ',' && depth == 1) {
            out.append(array.mid(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace

class TestSimLean final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsSayWhatTheFullOnesSay_data();
    void recordsSayWhatTheFullOnesSay();
    void accountsAndSymbolsWithoutTheirExtras();
    void sameSeedSameShape();
    void createAndDeleteAnswersNameNoId();
    void everyAnswerClosesItsConnection();
    void feedMessagesCarryOnlyTheirMembers();
    void fixturesAndFaultsKeepTheFullForm();

private:
    TestEnv m_env;
    SimProcess m_sim{{QStringLiteral("--lean")}};
    QString m_token;
    QString m_account;
};

void TestSimLean::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    m_token = m_sim.login();
    m_account = m_sim.accountId(m_token, 1);
    QVERIFY(!m_account.isEmpty());
    // Something in every list: positions with and without levels, a pending order, a closed
    // trade, a drawing in a colour of its own and one in the default colour.
    const QString demo = m_sim.accountId(m_token, 4);
    for (const QJsonObject &order : {QJsonObject{{"accountId", m_account},
                                                 {"symbol", "EURUSD"},
                                                 {"type", "BUY"},
                                                 {"orderKind", "MARKET"},
                                                 {"lotSize", 0.3}},
                                     QJsonObject{{"accountId", m_account},
                                                 {"symbol", "USDJPY"},
                                                 {"type", "SELL"},
                                                 {"orderKind", "MARKET"},
                                                 {"lotSize", 1.25},
                                                 {"stopLoss", 160}},
                                     QJsonObject{{"accountId", m_account},
                                                 {"symbol", "XAUUSD"},
                                                 {"orderKind", "BUY_LIMIT"},
                                                 {"pendingPrice", 1900},
                                                 {"lotSize", 0.1},
                                                 {"takeProfit", 2200}},
                                     QJsonObject{{"accountId", demo},
                                                 {"symbol", "GBPUSD"},
                                                 {"type", "BUY"},
                                                 {"orderKind", "MARKET"},
                                                 {"lotSize", 2}}})
        QCOMPARE(m_sim.request("POST", "/api/trades/place", order, m_token).status, 201);
    for (const QJsonObject &drawing :
         {QJsonObject{
              {"symbol", "EURUSD"},
              {"accountId", m_account},
              {"toolType", "trendline"},
              {"points", QJsonArray{QJsonObject{{"time", "1700000000000"}, {"price", 1.08}},
                                    QJsonObject{{"time", "1700003600000"}, {"price", 1.09}}}},
              {"style", QJsonObject{{"color", "#ff0000"}}}},
          QJsonObject{
              {"symbol", "EURUSD"},
              {"accountId", m_account},
              {"toolType", "hline"},
              {"points", QJsonArray{QJsonObject{{"time", "1700000000000"}, {"price", 1.1}}}}}})
        QCOMPARE(m_sim.request("POST", "/api/drawings", drawing, m_token).status, 201);
}

void TestSimLean::cleanupTestCase()
{
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
}

void TestSimLean::recordsSayWhatTheFullOnesSay_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<int>("atLeast");
    const QString account = m_sim.accountId(m_token, 1);
    QTest::newRow("accounts") << QStringLiteral("/api/accounts") << QList<Member>{{"id"},
                                                                                  {"type"},
                                                                                  {"status"},
                                                                                  {"isWallet", 'b'},
                                                                                  {"isFunded", 'b'},
                                                                                  {"phase", 'i', 1},
                                                                                  {"balance", 'n'}}
                              << 5;
    QTest::newRow("open positions") << "/api/trades/open?accountId=" + account
                                    << tradeMembers({{"entryPrice", 'n'},
                                                     {"commission", 'n'},
                                                     {"swap", 'n'},
                                                     {"pnl", 'n'},
                                                     {"margin", 'n'}})
                                    << 2;
    QTest::newRow("pending orders")
        << "/api/trades/pending?accountId=" + account << tradeMembers({{"pendingPrice", 'n'}}) << 1;
    QTest::newRow("closed trades") << "/api/trades/history?accountId=" + account
                                   << tradeMembers({{"entryPrice", 'n'},
                                                    {"exitPrice", 'n'},
                                                    {"commission", 'n'},
                                                    {"swap", 'n'},
                                                    {"pnl", 'n'},
                                                    {"closedAt", 't'},
                                                    {"updatedAt", 't'}})
                                   << 3;
    QTest::newRow("candles") << QStringLiteral("/api/candles?symbol=USDJPY&timeframe=1h&limit=60")
                             << QList<Member>{{"timestamp"}, {"open", 'n'},  {"high", 'n'},
                                              {"low", 'n'},  {"close", 'n'}, {"volume", 'n'}}
                             << 60;
    QTest::newRow("news events") << QStringLiteral("/api/news/upcoming")
                                 << QList<Member>{{"id"},    {"eventTime"},   {"currency"},
                                                  {"title"}, {"impact", 'c'}, {"minutesUntil", 'm'}}
                                 << 4;
    QTest::newRow("drawings") << "/api/drawings?symbol=EURUSD&accountId=" + account
                              << QList<Member>{{"id"}, {"toolType"}} << 2;
}

void TestSimLean::recordsSayWhatTheFullOnesSay()
{
    QFETCH(QString, path);
    QFETCH(QList<Member>, members);
    QFETCH(int, atLeast);
    const SimProcess::Answer full = m_sim.request("GET", path, {}, m_token);
    QCOMPARE(full.status, 200);
    const Raw lean = rawRequest(m_sim.port(), "GET", path.toUtf8(), m_token);
    QCOMPARE(lean.status, 200);
    const QJsonDocument leanDoc = QJsonDocument::fromJson(lean.body);
    const bool news = full.body.isObject();
    const QJsonArray fullList =
        news ? full.body.object().value("events").toArray() : full.body.array();
    const QJsonArray leanList = news ? leanDoc.object().value("events").toArray() : leanDoc.array();
    QVERIFY2(fullList.size() >= atLeast, qPrintable(QString::number(fullList.size())));
    QCOMPARE(leanList.size(), fullList.size());
    if (news) // the default of 15 minutes goes unsaid
        QCOMPARE(leanDoc.object().value("settings").toObject().value("notifyMin").toInt(15),
                 full.body.object().value("settings").toObject().value("notifyMin").toInt(15));

    const bool drawings = path.startsWith(QLatin1String("/api/drawings"));
    QStringList numericText;
    for (qsizetype i = 0; i < fullList.size(); ++i) {
        const QJsonObject f = fullList.at(i).toObject();
        const QJsonObject l = leanList.at(i).toObject();
        QStringList alsoAllowed;
        if (path == QLatin1String("/api/accounts")) {
            // Wallet and demo accounts are labelled without their plan.
            const bool planless = f.value("isWallet").toBool() || f.value("type") == "DEMO";
            const QJsonObject fp = f.value("Plan").toObject(), lp = l.value("Plan").toObject();
            QCOMPARE(l.contains("Plan"), !planless);
            if (!planless) {
                QCOMPARE(lp.value("name"), fp.value("name"));
                QCOMPARE(lp.value("steps").toInt(1), fp.value("steps").toInt(1));
            }
            alsoAllowed << QStringLiteral("Plan");
        }
        if (drawings) {
            const QJsonArray fp = f.value("points").toArray(), lp = l.value("points").toArray();
            QCOMPARE(lp.size(), fp.size());
            for (qsizetype k = 0; k < fp.size(); ++k) {
                const QJsonValue time = lp.at(k).toObject().value("time");
                QCOMPARE(time.isString() ? time.toString().toLongLong()
                                         : static_cast<qint64>(time.toDouble()),
                         fp.at(k).toObject().value("time").toString().toLongLong());
                QCOMPARE(jsonNumber(lp.at(k).toObject().value("price")),
                         jsonNumber(fp.at(k).toObject().value("price")));
            }
            const QString color = f.value("style").toObject().value("color").toString();
            QCOMPARE(l.value("style").toObject().value("color").toString(u"#e0e0e0"_qs), color);
            alsoAllowed << QStringLiteral("points") << QStringLiteral("style");
        }
        const QString difference = compareRecords(f, l, members, alsoAllowed);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("#%1 %2").arg(i).arg(difference)));
        for (const Member &m : members)
            if (m.kind == 'n' && l.value(m.name).isString())
                numericText << m.name;
    }
    // Numbers come as text too, wherever a client reads them as such.
    const bool anyNumbers =
        std::any_of(members.begin(), members.end(), [](const Member &m) { return m.kind == 'n'; });
    QVERIFY(!anyNumbers || !numericText.isEmpty());
}

void TestSimLean::accountsAndSymbolsWithoutTheirExtras()
{
    // What a client cannot rely on never comes: rule amounts, currencies, trade comments.
    const Raw accounts = rawRequest(m_sim.port(), "GET", "/api/accounts", m_token);
    for (const char *absent :
         {"\"rules\"", "\"dayStartBalance\"", "\"equity\"", "\"currency\"", "\"initialBalance\""})
        QVERIFY2(!accounts.body.contains(absent), absent);
    const Raw open = rawRequest(m_sim.port(), "GET",
                                "/api/trades/open?accountId=" + m_account.toLatin1(), m_token);
    for (const char *absent : {"\"comment\"", "\"currentPrice\"", "\"OPEN\"", "\"MARKET\""})
        QVERIFY2(!open.body.contains(absent), absent);
    QVERIFY(open.body.contains("\"FILLED\""));
    const Raw history = rawRequest(
        m_sim.port(), "GET", "/api/trades/history?accountId=" + m_account.toLatin1(), m_token);
    QVERIFY(!history.body.contains("\"closeReason\""));
    QVERIFY(!history.body.contains(".000Z")); // time stamps without milliseconds

    FeedProbe probe(m_sim.feedUrl(m_token));
    QVERIFY(probe.waitFor(QStringLiteral("hello")) >= 0);
    const QJsonObject hello = probe.messages.first();
    const QJsonArray symbols = hello.value("symbols").toArray();
    const QJsonArray full = m_sim.request("GET", "/api/symbols", {}, m_token).body.array();
    QCOMPARE(symbols.size(), full.size());
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue v : full)
        byName.insert(v.toObject().value("name").toString(), v.toObject());
    const QList<Member> members = {
        {"name"},           {"description"},       {"digits", 'i', 5},  {"sortOrder", 'i', 0},
        {"dailyOpen", 'n'}, {"contractSize", 'n'}, {"commission", 'n'}, {"swapLong", 'n'},
        {"swapShort", 'n'}};
    QStringList order;
    for (const QJsonValue v : symbols) {
        const QJsonObject s = v.toObject();
        order << s.value("name").toString();
        const QString difference = compareRecords(byName.value(order.last()), s, members);
        QVERIFY2(difference.isEmpty(), qPrintable(order.last() + u' ' + difference));
    }
    // Listed in an order of the server's: clients sort by "sortOrder".
    QVERIFY(order != QStringList({"EURUSD", "GBPUSD", "USDJPY", "USDCHF", "AUDUSD", "USDCAD",
                                  "NZDUSD", "EURJPY", "GBPJPY", "XAUUSD", "US500", "BTCUSD"}));
}

void TestSimLean::sameSeedSameShape()
{
    // Another server of the same seed sends the same closed bars byte for byte, and its
    // accounts (the same but for their ids) with the same members as text and the same unknown
    // ones; a server of another seed chooses otherwise.
    SimProcess twin{{QStringLiteral("--lean")}};
    SimProcess other{{QStringLiteral("--lean"), QStringLiteral("--seed"), QStringLiteral("8")}};
    QVERIFY2(twin.start(), qPrintable(twin.lastError()));
    QVERIFY2(other.start(), qPrintable(other.lastError()));
    const QByteArray candles = "/api/candles?symbol=EURUSD&timeframe=1d&limit=30";
    const QList<QByteArray> mine =
        elementTexts(rawRequest(m_sim.port(), "GET", candles, m_token).body);
    const QList<QByteArray> twins =
        elementTexts(rawRequest(twin.port(), "GET", candles, twin.login()).body);
    QCOMPARE(mine.size(), 30);
    QCOMPARE(twins.size(), 30);
    QCOMPARE(mine.mid(0, 29), twins.mid(0, 29)); // the last bar is still forming

    const auto shape = [](quint16 port, const QString &token) {
        QStringList members;
        const QJsonArray accounts =
            QJsonDocument::fromJson(rawRequest(port, "GET", "/api/accounts", token).body).array();
        for (const QJsonValue account : accounts) {
            const QJsonObject o = account.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                members << it.key() + u':' + QString::number(it.value().type());
            members << QStringLiteral("|");
        }
        return members;
    };
    const QStringList mineShape = shape(m_sim.port(), m_token);
    QCOMPARE(shape(twin.port(), twin.login()), mineShape);
    QVERIFY(shape(other.port(), other.login()) != mineShape);
    twin.stop();
    other.stop();
    QCOMPARE(twin.sanitizerReport() + other.sanitizerReport(), QString());
}

void TestSimLean::createAndDeleteAnswersNameNoId()
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"symbol", "GBPUSD"},
                                  {"toolType", "hline"},
                                  {"points", QJsonArray{QJsonObject{{"time", "1700000000000"},
                                                                    {"price", 1.25}}}}})
            .toJson(QJsonDocument::Compact);
    QSet<QByteArray> answers;
    for (int i = 0; i < 3; ++i) {
        const Raw created = rawRequest(m_sim.port(), "POST", "/api/drawings", m_token, body);
        QCOMPARE(created.status, 201);
        QVERIFY2(!created.body.contains("\"id\""), created.body.constData());
        answers.insert(created.body);
    }
    QCOMPARE(answers, (QSet<QByteArray>{"{}", "", "{\"message\":\"ok\"}"}));
    // Stored all the same: the list names them.
    const QJsonArray listed =
        m_sim.request("GET", "/api/drawings?symbol=GBPUSD", {}, m_token).body.array();
    QCOMPARE(listed.size(), 3);
    const QString id = listed.first().toObject().value("id").toString();
    const Raw deleted =
        rawRequest(m_sim.port(), "DELETE", "/api/drawings/" + id.toLatin1(), m_token);
    QCOMPARE(deleted.status, 200);
    QCOMPARE(deleted.body, QByteArray());
    QCOMPARE(m_sim.request("GET", "/api/drawings?symbol=GBPUSD", {}, m_token).body.array().size(),
             2);
}

void TestSimLean::everyAnswerClosesItsConnection()
{
    for (const QByteArray &path :
         {QByteArray("/api/accounts"), QByteArray("/health"), QByteArray("/api/no-such-path")}) {
        const Raw answer = rawRequest(m_sim.port(), "GET", path, m_token);
        QVERIFY2(answer.status > 0, path.constData());
        QVERIFY2(answer.head.contains("\r\nconnection: close"), answer.head.constData());
        QVERIFY2(answer.closed, path.constData());
    }
    // A failure keeps its message.
    const Raw missing = rawRequest(m_sim.port(), "GET", "/api/no-such-path", m_token);
    QCOMPARE(missing.status, 404);
    QCOMPARE(QJsonDocument::fromJson(missing.body).object().value("message").toString(),
             u"Not found"_qs);
}

void TestSimLean::feedMessagesCarryOnlyTheirMembers()
{
    FeedProbe probe(m_sim.feedUrl(m_token));
    QVERIFY(probe.waitFor(QStringLiteral("hello")) >= 0);
    const QSet<QString> helloMembers = {"type", "symbols", "prices"};
    for (const QString &name : probe.messages.first().keys())
        QVERIFY2(helloMembers.contains(name) || unknownMembers().contains(name), qPrintable(name));
    for (const QJsonValue quote : probe.messages.first().value("prices").toObject())
        QVERIFY(jsonNumber(quote.toObject().value("bid")) > 0 &&
                jsonNumber(quote.toObject().value("ask")) > 0);

    // The walk's moves: now and then a quote with one side only, never one with none.
    QVERIFY(m_sim.control(QStringLiteral("set_rate"), {{"perSecond", 50}}));
    QVERIFY(m_sim.control(QStringLiteral("resume_prices")));
    QTRY_VERIFY_WITH_TIMEOUT(probe.messages.size() > 60, 10000);
    QVERIFY(m_sim.control(QStringLiteral("pause_prices")));
    int quotes = 0, bidOnly = 0, askOnly = 0;
    for (const QJsonObject &m : std::as_const(probe.messages)) {
        if (m.value("type") != "price_update")
            continue;
        QVERIFY(!m.contains("ts"));
        for (const QJsonValue v : m.value("data").toObject()) {
            const QJsonObject q = v.toObject();
            ++quotes;
            QVERIFY(q.contains("bid") || q.contains("ask"));
            bidOnly += !q.contains("ask");
            askOnly += !q.contains("bid");
        }
    }
    QVERIFY2(bidOnly > 0 && askOnly > 0 && bidOnly + askOnly < quotes / 2,
             qPrintable(QStringLiteral("%1 bid only, %2 ask only of %3")
                            .arg(bidOnly)
                            .arg(askOnly)
                            .arg(quotes)));

    // A move set by hand carries both sides; an order event only its members.
    const qsizetype from = probe.messages.size();
    QVERIFY(m_sim.control(QStringLiteral("set_price"), {{"symbol", "EURUSD"}, {"bid", 1.05}}));
    const int moved = probe.waitFor(QStringLiteral("price_update"), 5000, static_cast<int>(from));
    QVERIFY(moved >= 0);
    const QJsonObject eurusd =
        probe.messages.at(moved).value("data").toObject().value("EURUSD").toObject();
    QCOMPARE(jsonNumber(eurusd.value("bid")), 1.05);
    QVERIFY(jsonNumber(eurusd.value("ask")) > 1.05);
    const QJsonObject order{{"accountId", m_account},
                            {"symbol", "EURUSD"},
                            {"type", "SELL"},
                            {"orderKind", "MARKET"},
                            {"lotSize", 0.01}};
    QCOMPARE(m_sim.request("POST", "/api/trades/place", order, m_token).status, 201);
    const int changed = probe.waitFor(QStringLiteral("orders_changed"), 5000, moved);
    QVERIFY(changed >= 0);
    const QSet<QString> eventMembers = {"type", "accountId"}; // not filled, no close reason
    for (const QString &name : probe.messages.at(changed).keys())
        QVERIFY2(eventMembers.contains(name) || unknownMembers().contains(name), qPrintable(name));
    QCOMPARE(probe.messages.at(changed).value("accountId").toString(), m_account);
}

void TestSimLean::fixturesAndFaultsKeepTheFullForm()
{
    // The fixtures' own checks read the server's state in full.
    const QJsonArray accounts = m_sim.request("GET", "/api/accounts", {}, m_token).body.array();
    QVERIFY(accounts.at(1).toObject().contains("rules"));
    QVERIFY(accounts.at(1).toObject().value("balance").isDouble());
    // An injected answer goes out exactly as set.
    QVERIFY(m_sim.control(QStringLiteral("fail_next"), {{"path", "/api/accounts"},
                                                        {"status", 200},
                                                        {"body", "{\"b\":1,\"a\":2}"},
                                                        {"contentType", "application/json"}}));
    const Raw injected = rawRequest(m_sim.port(), "GET", "/api/accounts", m_token);
    QCOMPARE(injected.status, 200);
    QCOMPARE(injected.body, QByteArray("{\"b\":1,\"a\":2}"));
}

QTEST_GUILESS_MAIN(TestSimLean)
#include "test_sim_lean.moc"
