#include "session/sessionmodel.h"

#include "base/settingsstore.h"
#include "net/apiclient.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The session model against the real simulator, without a widget: the selection rule, stale
// answers, the summary figures and the reloads on the feed's events.
class TestSessionModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionRule_data();
    void selectionRule();
    void previousSelectionSurvivesRefresh();
    void staleAnswerOfPreviousAccountDropped();
    void summaryFigures();
    void tradesUpdateMovesOnlyTheActiveAccount();
    void ordersChangedReloadsTheLists();
    void lateListAnswerNeverBringsBackAClosedPosition();
    void listFailuresKeepTheLists();
    void expiredSessionEndsOnce();
    void helloSymbolsByName();

private:
    void startSession(bool withFeed = false);
    void waitIdle();
    QString accountId(int index) { return m_sim->accountId(m_token, index); }
    QString placeMarket(const QString &accountId, const QString &symbol, double lots);
    static QStringList ids(const QList<TradeRecord> &trades);
    int countLines(const QRegularExpression &pattern, qsizetype from) const;
    // Answers of GETs whose path starts with path that took at least minMs, in the log since from.
    int countSlowAnswers(const QString &path, int minMs, qsizetype from) const;

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<WsClient> m_ws;
    std::unique_ptr<SessionModel> m_model;
    QString m_token;
};

void TestSessionModel::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void TestSessionModel::init()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    QVERIFY(!m_token.isEmpty());
}

void TestSessionModel::cleanup()
{
    m_model.reset();
    m_ws.reset();
    m_api.reset();
    m_sim.reset();
}

void TestSessionModel::startSession(bool withFeed)
{
    m_api = std::make_unique<ApiClient>();
    m_model = std::make_unique<SessionModel>(m_api.get());
    if (withFeed) {
        m_ws = std::make_unique<WsClient>();
        SessionModel *model = m_model.get();
        connect(m_ws.get(), &WsClient::helloReceived, model, &SessionModel::onHello);
        connect(m_ws.get(), &WsClient::tradesUpdated, model, &SessionModel::onTradesUpdated);
        connect(m_ws.get(), &WsClient::ordersChanged, model, &SessionModel::onOrdersChanged);
        connect(m_ws.get(), &WsClient::accountUpdated, model, &SessionModel::onAccountUpdated);
        connect(m_ws.get(), &WsClient::connected, model, &SessionModel::onFeedConnected);
        connect(m_ws.get(), &WsClient::disconnected, model, &SessionModel::onFeedDisconnected);
    }
    m_model->setUser(UserRecord::read(QJsonObject{{u"email"_qs, SimProcess::demoEmail()}}));
    m_model->refreshAccounts();
    if (m_ws) {
        m_ws->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_model->feedConnected() && m_model->hasSymbols(), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->activeAccountId().isEmpty(), 10000);
    waitIdle();
}

void TestSessionModel::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->loading(), 15000);
}

QString TestSessionModel::placeMarket(const QString &accountId, const QString &symbol, double lots)
{
    const SimProcess::Answer placed = m_sim->request("POST", u"/api/trades/place"_qs,
                                                     {{u"accountId"_qs, accountId},
                                                      {u"symbol"_qs, symbol},
                                                      {u"type"_qs, u"BUY"_qs},
                                                      {u"orderKind"_qs, u"MARKET"_qs},
                                                      {u"lotSize"_qs, lots}},
                                                     m_token);
    if (placed.status != 200 && placed.status != 201)
        return {};
    return placed.body.object().value(u"id"_qs).toString();
}

QStringList TestSessionModel::ids(const QList<TradeRecord> &trades)
{
    QStringList out;
    for (const TradeRecord &trade : trades)
        out << trade.id;
    out.sort();
    return out;
}

int TestSessionModel::countLines(const QRegularExpression &pattern, qsizetype from) const
{
    return static_cast<int>(m_sim->output().mid(from).split(u'\n').filter(pattern).size());
}

int TestSessionModel::countSlowAnswers(const QString &path, int minMs, qsizetype from) const
{
    const QRegularExpression line(u"^GET \\Q%1\\E\\S* 200 (\\d+)ms$"_qs.arg(path));
    int count = 0;
    for (const QString &text : m_sim->output().mid(from).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch() && match.captured(1).toInt() >= minMs)
            ++count;
    }
    return count;
}

void TestSessionModel::selectionRule_data()
{
    // Statuses of the five seeded accounts: wallet, challenge, challenge, funded, demo.
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("expected");
    QTest::newRow("wallet skipped, failed skipped")
        << QStringList{u"ACTIVE"_qs, u"FAILED"_qs, u"ACTIVE"_qs, u"ACTIVE"_qs, u"ACTIVE"_qs} << 2;
    QTest::newRow("status must be exactly ACTIVE")
        << QStringList{u"ACTIVE"_qs, u"active"_qs, u"PASSED"_qs, u"FAILED"_qs, u"ACTIVE"_qs} << 4;
    QTest::newRow("no active non-wallet: first entry")
        << QStringList{u"ACTIVE"_qs, u"FAILED"_qs, u"FAILED"_qs, u"PASSED"_qs, u"FAILED"_qs} << 0;
}

void TestSessionModel::selectionRule()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, expected);
    for (int i = 0; i < statuses.size(); ++i)
        QVERIFY(m_sim->control(u"set_account"_qs,
                               {{u"accountId"_qs, accountId(i)}, {u"status"_qs, statuses.at(i)}}));
    startSession();
    QCOMPARE(m_model->accounts().size(), 5);
    QCOMPARE(m_model->activeAccountId(), accountId(expected));
    QCOMPARE(m_model->activeAccount().value_or(AccountRecord()).status, statuses.at(expected));
    QCOMPARE(SessionModel::defaultAccountIndex(m_model->accounts()), expected);
}

void TestSessionModel::previousSelectionSurvivesRefresh()
{
    startSession(true);
    QSignalSpy switched(m_model.get(), &SessionModel::activeAccountChanged);
    m_model->selectAccount(accountId(4));
    QCOMPARE(m_model->activeAccountId(), accountId(4));
    QCOMPARE(switched.size(), 1);
    waitIdle();

    // The selected account fails; the feed's account event reloads the list, which keeps it.
    QSignalSpy reloaded(m_model.get(), &SessionModel::accountsChanged);
    QVERIFY(m_sim->control(u"set_account"_qs,
                           {{u"accountId"_qs, accountId(4)}, {u"status"_qs, u"FAILED"_qs}}));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_model->accountById(accountId(4)).value_or(AccountRecord()).status == u"FAILED", 10000);
    QVERIFY(reloaded.size() >= 1);
    QCOMPARE(m_model->activeAccountId(), accountId(4));
    QCOMPARE(switched.size(), 1);
}

void TestSessionModel::staleAnswerOfPreviousAccountDropped()
{
    const QString challenge = accountId(1);
    const QString funded = accountId(3);
    QVERIFY(!placeMarket(challenge, u"EURUSD"_qs, 0.1).isEmpty());
    startSession();
    QCOMPARE(m_model->activeAccountId(), challenge);
    QCOMPARE(m_model->openTrades().size(), 1);

    m_model->selectAccount(funded);
    waitIdle();
    QCOMPARE(m_model->openTrades().size(), 0);

    // The challenge's positions are held back while the funded account is selected again.
    const qsizetype from = m_sim->output().size();
    QVERIFY(
        m_sim->control(u"delay_next"_qs,
                       {{u"path"_qs, u"/api/trades/open"_qs}, {u"ms"_qs, 1500}, {u"count"_qs, 1}}));
    QSignalSpy tradesChanged(m_model.get(), &SessionModel::tradesChanged);
    m_model->selectAccount(challenge);
    m_model->selectAccount(funded);
    // The simulator's timer may fire a little early.
    QTRY_COMPARE_WITH_TIMEOUT(countSlowAnswers(u"/api/trades/open"_qs, 1200, from), 1, 10000);
    // One more round trip, so that the late answer has surely come in.
    m_model->refreshOpenTrades();
    waitIdle();
    QCOMPARE(m_model->activeAccountId(), funded);
    QCOMPARE(m_model->openTrades().size(), 0);
    QVERIFY(m_model->profitByTrade().isEmpty());
    QCOMPARE(m_model->usedMargin(), 0.0);
    QCOMPARE(m_model->balance(), m_model->accountById(funded).value_or(AccountRecord()).balance);
    QVERIFY(tradesChanged.size() >= 1);
}

void TestSessionModel::summaryFigures()
{
    const QString challenge = accountId(1);
    QVERIFY(!placeMarket(challenge, u"EURUSD"_qs, 0.5).isEmpty());
    QVERIFY(!placeMarket(challenge, u"XAUUSD"_qs, 0.1).isEmpty());
    QVERIFY(m_sim->control(u"pause_prices"_qs));
    startSession();
    QCOMPARE(m_model->openTrades().size(), 2);

    const SimProcess::Answer open =
        m_sim->request("GET", u"/api/trades/open?accountId="_qs + challenge, {}, m_token);
    double margin = 0;
    double profit = 0;
    for (const QJsonValue value : open.body.array()) {
        margin += jsonNumber(value.toObject().value(u"margin"_qs));
        profit += jsonNumber(value.toObject().value(u"pnl"_qs));
    }
    QVERIFY(margin > 0);
    const double balance = m_model->activeAccount().value_or(AccountRecord()).balance;
    QVERIFY(m_model->hasSummary());
    QCOMPARE(m_model->balance(), balance);
    QCOMPARE(m_model->margin(), margin);
    QCOMPARE(m_model->usedMargin(), margin);
    QCOMPARE(m_model->profit(), profit);
    QCOMPARE(m_model->equity(), balance + profit);
    QCOMPARE(m_model->freeMargin(), balance + profit - margin);
}

void TestSessionModel::tradesUpdateMovesOnlyTheActiveAccount()
{
    const QString challenge = accountId(1);
    const QString position = placeMarket(challenge, u"EURUSD"_qs, 0.1);
    QVERIFY(!position.isEmpty());
    startSession(true);
    QCOMPARE(ids(m_model->openTrades()), QStringList{position});

    // The simulator's own updates move the position's profit.
    QSignalSpy profits(m_model.get(), &SessionModel::tradeProfitChanged);
    QVERIFY(profits.wait(10000));
    QCOMPARE(profits.first().at(0).toString(), position);

    QVERIFY(m_sim->control(u"pause_prices"_qs));
    QSignalSpy summary(m_model.get(), &SessionModel::summaryChanged);
    auto row = [](const QString &account, const QString &id, double pnl) {
        return QJsonObject{{u"id"_qs, id}, {u"accountId"_qs, account}, {u"pnl"_qs, pnl}};
    };
    const double before = m_model->profit();
    m_model->onTradesUpdated(TradeProfit::readAll(
        QJsonArray{row(accountId(3), position, 1234.5), row(QString(), position, 99.0)}));
    QCOMPARE(summary.size(), 0);
    QCOMPARE(m_model->profit(), before);

    profits.clear();
    m_model->onTradesUpdated(TradeProfit::readAll(QJsonArray{row(challenge, position, 1234.5)}));
    QCOMPARE(summary.size(), 1);
    QCOMPARE(profits.size(), 1);
    QCOMPARE(profits.first().at(1).toDouble(), 1234.5);
    QCOMPARE(m_model->profit(), 1234.5);
    QCOMPARE(m_model->equity(), m_model->balance() + 1234.5);
    QCOMPARE(m_model->profitByTrade().value(position), 1234.5);
}

void TestSessionModel::ordersChangedReloadsTheLists()
{
    startSession(true);
    const QString challenge = m_model->activeAccountId();
    QCOMPARE(challenge, accountId(1));
    QCOMPARE(m_model->openTrades().size(), 0);
    const qsizetype historyBefore = m_model->history().size();

    // Another client places and closes: the feed's order events alone bring the lists along.
    QSignalSpy trades(m_model.get(), &SessionModel::tradesChanged);
    const QString position = placeMarket(challenge, u"EURUSD"_qs, 0.2);
    QVERIFY(!position.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_model->openTrades()), QStringList{position}, 10000);
    QVERIFY(m_model->usedMargin() > 0);

    const SimProcess::Answer closed =
        m_sim->request("POST", u"/api/trades/close/"_qs + position, {}, m_token);
    QVERIFY2(closed.status == 200, closed.raw.constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_model->openTrades().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->history().size(), historyBefore + 1, 10000);
    waitIdle();
    QCOMPARE(m_model->usedMargin(), 0.0);
    QVERIFY(m_model->profitByTrade().isEmpty());
    QVERIFY(trades.size() >= 2);
}

// A late answer of the pending list once put a closed position back into the lists for good.
void TestSessionModel::lateListAnswerNeverBringsBackAClosedPosition()
{
    const QString challenge = accountId(1);
    const QString a = placeMarket(challenge, u"EURUSD"_qs, 0.3);
    const QString b = placeMarket(challenge, u"GBPUSD"_qs, 0.2);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    startSession(true);
    QStringList both{a, b};
    both.sort();
    QCOMPARE(ids(m_model->openTrades()), both);

    // The pending list's next answer comes 5 s late; an orders event asks for the lists.
    const qsizetype from = m_sim->output().size();
    QVERIFY(m_sim->control(
        u"delay_next"_qs,
        {{u"path"_qs, u"/api/trades/pending"_qs}, {u"ms"_qs, 5000}, {u"count"_qs, 1}}));
    QVERIFY(m_sim->control(
        u"feed_raw"_qs,
        {{u"text"_qs, u"{\"type\":\"orders_changed\",\"accountId\":\"%1\",\"filled\":false,"
                      u"\"closeReason\":\"\"}"_qs.arg(challenge)}}));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_sim->controlAnswer(u"status"_qs).body.object().value(u"pendingFaults"_qs).toInt(-1), 0,
        10000);

    // Position A is closed meanwhile, as the close command does it: the request, then the
    // reloads; the server's own orders event follows.
    QSignalSpy events(m_ws.get(), &WsClient::ordersChanged);
    const SimProcess::Answer closed =
        m_sim->request("POST", u"/api/trades/close/"_qs + a, {}, m_token);
    QVERIFY2(closed.status == 200, closed.raw.constData());
    m_model->refreshAll();
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(countSlowAnswers(u"/api/trades/pending"_qs, 4000, from), 1, 15000);
    waitIdle();

    QCOMPARE(ids(m_model->openTrades()), QStringList{b});
    QCOMPARE(m_model->profitByTrade().keys(), QStringList{b});
    const SimProcess::Answer open =
        m_sim->request("GET", u"/api/trades/open?accountId="_qs + challenge, {}, m_token);
    QCOMPARE(open.body.array().size(), 1);
    QCOMPARE(m_model->usedMargin(),
             jsonNumber(open.body.array().first().toObject().value(u"margin"_qs)));
    // Refreshes asked for while the late one was under way ran once, after it.
    const QRegularExpression pendingGets(u"^GET /api/trades/pending"_qs);
    QVERIFY2(countLines(pendingGets, from) <= 3, qPrintable(m_sim->output().mid(from)));

    // And it stays gone through the next updates.
    QSignalSpy updates(m_ws.get(), &WsClient::tradesUpdated);
    QVERIFY(updates.wait(10000));
    waitIdle();
    QCOMPARE(ids(m_model->openTrades()), QStringList{b});
}

void TestSessionModel::listFailuresKeepTheLists()
{
    const QString position = placeMarket(accountId(1), u"EURUSD"_qs, 0.1);
    QVERIFY(!position.isEmpty());
    startSession();
    const QList<AccountRecord> accounts = m_model->accounts();
    const QString challenge = accountId(1);

    QSignalSpy accountsFailed(m_model.get(), &SessionModel::accountsLoadFailed);
    QSignalSpy tradesFailed(m_model.get(), &SessionModel::openTradesLoadFailed);
    QVERIFY(
        m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/accounts"_qs},
                                         {u"status"_qs, 200},
                                         {u"body"_qs, QJsonObject{{u"not"_qs, u"a list"_qs}}}}));
    m_model->refreshAccounts();
    QVERIFY(accountsFailed.wait(10000));
    QCOMPARE(accountsFailed.first().first().toString(), u"Unexpected server response"_qs);

    QVERIFY(m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/trades/open"_qs}}));
    m_model->refreshOpenTrades();
    QVERIFY(tradesFailed.wait(10000));
    QCOMPARE(tradesFailed.first().first().toString(), u"Injected failure"_qs);

    // An expired session says so once, through the client; the model adds nothing.
    QSignalSpy unauthorized(m_api.get(), &ApiClient::unauthorized);
    QVERIFY(m_sim->control(u"expire_tokens"_qs));
    m_model->refreshAll();
    QTRY_COMPARE_WITH_TIMEOUT(unauthorized.size(), 3, 10000);
    waitIdle();
    QCOMPARE(accountsFailed.size(), 1);
    QCOMPARE(tradesFailed.size(), 1);

    QCOMPARE(m_model->accounts(), accounts);
    QCOMPARE(ids(m_model->openTrades()), QStringList{position});
    QCOMPARE(m_model->activeAccountId(), challenge);
}

// Every request of an expired session fails with 401; the model ends the session on the first
// and drops the feed's live state, once, until a new login.
void TestSessionModel::expiredSessionEndsOnce()
{
    startSession(true);
    connect(m_api.get(), &ApiClient::unauthorized, m_model.get(), &SessionModel::onUnauthorized);
    QSignalSpy ended(m_model.get(), &SessionModel::sessionExpiredChanged);
    QSignalSpy unauthorized(m_api.get(), &ApiClient::unauthorized);
    QVERIFY(!m_model->sessionExpired());
    QVERIFY(m_model->feedConnected());

    QVERIFY(m_sim->control(u"expire_tokens"_qs));
    m_model->refreshAll();
    QTRY_COMPARE_WITH_TIMEOUT(unauthorized.size(), 3, 10000);
    waitIdle();
    QCOMPARE(ended.size(), 1);
    QVERIFY(m_model->sessionExpired());
    QVERIFY(!m_model->feedConnected());
    QCOMPARE(m_model->latencyMs(), -1);

    // A new login starts a new session, which may end again.
    m_model->setUser(UserRecord::read(QJsonObject{{u"email"_qs, SimProcess::demoEmail()}}));
    QVERIFY(!m_model->sessionExpired());
    m_model->refreshAccounts();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 10000);
}

// The hello's symbols as sent, and by name: a nameless one gets no entry, a repeated name the
// last record, an unknown name 5 digits.
void TestSessionModel::helloSymbolsByName()
{
    SessionModel model(nullptr);
    QSignalSpy changed(&model, &SessionModel::symbolsChanged);
    model.onHello(FeedHello::read(QJsonDocument::fromJson(R"({"type": "hello", "symbols": [
        {"name": "EURUSD", "sortOrder": 2}, {"name": "XAUUSD", "digits": 2, "sortOrder": 1},
        {"digits": 1}, {"name": "EURUSD", "digits": 4, "sortOrder": 2}]})")
                                      .object()));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.symbols().size(), 4);
    QCOMPARE(model.digitsBySymbol(), (QHash<QString, int>{{u"EURUSD"_qs, 4}, {u"XAUUSD"_qs, 2}}));
    QCOMPARE(model.symbolDigits(u"GBPUSD"_qs), 5);
    QVERIFY(!model.hasSymbol(QString()));
    QCOMPARE(model.symbol(u"GBPUSD"_qs), SymbolRecord());
    QCOMPARE(model.symbolNames(), (QStringList{u"EURUSD"_qs, u"XAUUSD"_qs}));
    QStringList sorted;
    for (const SymbolRecord &symbol : model.sortedSymbols())
        sorted << symbol.name;
    QCOMPARE(sorted, (QStringList{u"XAUUSD"_qs, u"EURUSD"_qs}));
}

QTEST_GUILESS_MAIN(TestSessionModel)
#include "test_sessionmodel.moc"
