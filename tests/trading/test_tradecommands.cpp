#include "trading/tradecommands.h"

#include "net/apiclient.h"
#include "net/pricequotes.h"
#include "net/records.h"
#include "net/symbolrecord.h"
#include "net/traderecord.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

enum class Command
{
    Close,
    Cancel,
    MoveLevel,
    QuickOrder,
    ExpertOrder
};

// What is on the account before the command runs.
enum class Setup
{
    Nothing,
    Position,     // a BUY 0.1 EURUSD at market
    PendingOrder, // a BUY_LIMIT 0.1 EURUSD at 0.5
};

struct CommandCase
{
    Command command = Command::Close;
    Setup setup = Setup::Nothing;
    // The trade the command names; unset: the one the set-up placed.
    std::optional<QString> target{};
    QString kind{};    // moved level
    double offset = 0; // moved level: from the trade's entry or trigger price
    QString side = u"BUY"_qs;
    double lots = 0.3;
    bool marketClosed = false;
    bool withAccount = true;
    bool algoTrading = true;
    // 1,600.00 USD at the stop against 700.00 USD of daily loss left.
    bool overDailyLoss = false;
    // The guard's account ended.
    bool accountFailed = false;
    // What the command reports, in order; "{price}" stands for the moved level's price.
    QStringList events{};
    int openAfter = 0;
    int pendingAfter = 0;
};

QString soundName(SoundKind kind)
{
    switch (kind) {
    case SoundOpen:
        return u"open"_qs;
    case SoundClose:
        return u"close"_qs;
    case SoundFill:
        return u"fill"_qs;
    case SoundError:
        return u"error"_qs;
    }
    return QString::number(kind);
}

QStringList closeReloads(int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << u"reload accounts"_qs << u"reload trades"_qs << u"reload history"_qs;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(CommandCase)

// The trade commands against the real simulator: what each sends, what it reports (sound, line,
// reloads, in that order) for an accepted and a refused request, and when it sends nothing.
class TestTradeCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandReports_data();
    void commandReports();
    void commandsThatSendNothing_data();
    void commandsThatSendNothing();
    void closeAllTouchesOnlyTheSymbol_data();
    void closeAllTouchesOnlyTheSymbol();

private:
    QJsonObject place(const QJsonObject &extra);
    QJsonArray trades(const char *list);
    // Runs the case's command on the trade with that id (and its record).
    void run(const CommandCase &c, const QString &id, const QJsonObject &trade, double price);
    // Trade requests (place, close, cancel, modify) the simulator has answered since from.
    int tradeRequests(qsizetype from) const;

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<TradeCommands> m_commands;
    QString m_token;
    QString m_account;
    QStringList m_events;
};

void TestTradeCommands::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void TestTradeCommands::init()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    QVERIFY(!m_token.isEmpty());
    m_account = m_sim->accountId(m_token, 1);
    QVERIFY(!m_account.isEmpty());

    m_api = std::make_unique<ApiClient>();
    m_commands = std::make_unique<TradeCommands>(m_api.get());
    m_events.clear();
    TradeCommands *commands = m_commands.get();
    connect(commands, &TradeCommands::soundDue, this,
            [this](SoundKind kind) { m_events << u"sound "_qs + soundName(kind); });
    connect(commands, &TradeCommands::journalLine, this,
            [this](const QString &source, const QString &message) {
                m_events << u"journal %1: %2"_qs.arg(source, message);
            });
    connect(commands, &TradeCommands::expertsLine, this,
            [this](const QString &source, const QString &message) {
                m_events << u"experts %1: %2"_qs.arg(source, message);
            });
    connect(commands, &TradeCommands::commandFailed, this,
            [this](const TradeCommands::Failure &failure) {
                m_events << u"shown on %1: %2"_qs.arg(
                    failure.symbol.isEmpty() ? u"the trade"_qs : failure.symbol, failure.text);
            });
    connect(commands, &TradeCommands::accountsReloadDue, this,
            [this] { m_events << u"reload accounts"_qs; });
    connect(commands, &TradeCommands::tradesReloadDue, this,
            [this] { m_events << u"reload trades"_qs; });
    connect(commands, &TradeCommands::historyReloadDue, this,
            [this] { m_events << u"reload history"_qs; });
}

void TestTradeCommands::cleanup()
{
    m_commands.reset();
    m_api.reset();
    m_sim.reset();
}

QJsonObject TestTradeCommands::place(const QJsonObject &extra)
{
    return m_sim->placeTrade(m_token, m_account, extra);
}

QJsonArray TestTradeCommands::trades(const char *list)
{
    return m_sim->trades(m_token, m_account, list);
}

int TestTradeCommands::tradeRequests(qsizetype from) const
{
    static const QRegularExpression line(u"^(POST|PUT) /api/trades/"_qs);
    return static_cast<int>(m_sim->output().mid(from).split(u'\n').filter(line).size());
}

void TestTradeCommands::run(const CommandCase &c, const QString &id, const QJsonObject &trade,
                            double price)
{
    const QString account = c.withAccount ? m_account : QString();
    m_commands->setAlgoTrading(c.algoTrading);
    switch (c.command) {
    case Command::Close:
        m_commands->closePosition(id);
        break;
    case Command::Cancel:
        m_commands->cancelOrder(id);
        break;
    case Command::MoveLevel:
        m_commands->moveLevel(id, TradeRecord::read(trade), c.kind, price);
        break;
    case Command::QuickOrder:
        m_commands->placeQuickOrder(account, u"EURUSD"_qs, c.side, c.lots);
        break;
    case Command::ExpertOrder: {
        QJsonObject body{{u"symbol"_qs, u"EURUSD"_qs},
                         {u"type"_qs, c.side},
                         {u"orderKind"_qs, u"MARKET"_qs},
                         {u"lotSize"_qs, c.lots}};
        RiskCalculator risk;
        RuleGuard guard;
        QJsonObject record{{u"id"_qs, account}, {u"status"_qs, u"ACTIVE"_qs}};
        if (c.overDailyLoss) {
            risk.setSymbols({SymbolRecord::read(QJsonObject{
                {u"name"_qs, u"EURUSD"_qs}, {u"contractSize"_qs, 100000}, {u"digits"_qs, 5}})});
            risk.updateQuotes(readQuotes(
                QJsonObject{{u"EURUSD"_qs, QJsonObject{{u"bid"_qs, 1.1}, {u"ask"_qs, 1.1002}}}}));
            record.insert(u"rules"_qs, QJsonObject{{u"dailyLossLimit"_qs, 1000}});
            record.insert(u"dayStartBalance"_qs, 50000);
            body.insert(u"stopLoss"_qs, 1.097);
        }
        if (c.accountFailed)
            record.insert(u"status"_qs, u"FAILED"_qs);
        guard.setAccount(AccountRecord::read(record));
        guard.setFigures(true, 50000, 49700);
        // An accepted answer names the new position, by which the expert knows it again.
        m_commands->placeExpertOrder(
            body, account, risk, &guard, [this](bool accepted, const QString &tradeId) {
                m_events << (accepted ? (tradeId.isEmpty() ? u"answered yes without an id"_qs
                                                           : u"answered yes"_qs)
                                      : u"answered no"_qs);
            });
        break;
    }
    }
}

void TestTradeCommands::commandReports_data()
{
    QTest::addColumn<CommandCase>("c");
    const QStringList closeDone = closeReloads(1);

    CommandCase close{.command = Command::Close, .setup = Setup::Position};
    close.events = QStringList{u"sound close"_qs, u"journal Trade: Position closed"_qs} + closeDone;
    QTest::newRow("close a position") << close;
    CommandCase unknown = close;
    unknown.target = u"no-such-trade"_qs;
    unknown.events =
        QStringList{u"sound error"_qs, u"journal Trade: Close failed: Trade not found"_qs,
                    u"shown on the trade: Close failed: Trade not found"_qs} +
        closeDone;
    unknown.openAfter = 1;
    QTest::newRow("close an unknown id: refused") << unknown;

    CommandCase cancel{.command = Command::Cancel, .setup = Setup::PendingOrder};
    cancel.events = {u"sound close"_qs, u"journal Trade: Pending order cancelled"_qs,
                     u"reload trades"_qs};
    QTest::newRow("cancel a pending order") << cancel;
    CommandCase cancelOpen{.command = Command::Cancel, .setup = Setup::Position};
    cancelOpen.events = {
        u"sound error"_qs,
        u"journal Trade: Cancel failed: Only a pending order can be cancelled"_qs,
        u"shown on the trade: Cancel failed: Only a pending order can be cancelled"_qs,
        u"reload trades"_qs};
    cancelOpen.openAfter = 1;
    QTest::newRow("cancel an open position: refused") << cancelOpen;

    CommandCase target{.command = Command::MoveLevel, .setup = Setup::Position};
    target.kind = u"TP"_qs;
    target.offset = 0.0125;
    target.events = {u"sound open"_qs, u"journal Trade: TP moved to {price}"_qs,
                     u"reload trades"_qs};
    target.openAfter = 1;
    QTest::newRow("move a position's take-profit") << target;
    CommandCase trigger{.command = Command::MoveLevel, .setup = Setup::PendingOrder};
    trigger.kind = u"PRICE"_qs;
    trigger.offset = 0.05;
    trigger.events = {u"sound open"_qs, u"journal Trade: PRICE moved to {price}"_qs,
                      u"reload trades"_qs};
    trigger.pendingAfter = 1;
    QTest::newRow("move a pending order's trigger") << trigger;
    CommandCase badStop{.command = Command::MoveLevel, .setup = Setup::Position};
    badStop.kind = u"SL"_qs;
    badStop.offset = 0.0125;
    badStop.events = {
        u"sound error"_qs,
        u"journal Trade: Modify failed: Stop loss must be below the bid for a buy"_qs,
        u"shown on EURUSD: Modify failed: Stop loss must be below the bid for a buy"_qs,
        u"reload trades"_qs};
    badStop.openAfter = 1;
    QTest::newRow("move a buy's stop-loss above the bid: refused") << badStop;

    CommandCase quick{.command = Command::QuickOrder, .side = u"SELL"_qs, .lots = 0.2};
    quick.events = {u"sound open"_qs, u"journal Trade: One-click SELL EURUSD executed"_qs,
                    u"reload accounts"_qs, u"reload trades"_qs};
    quick.openAfter = 1;
    QTest::newRow("one-click sell") << quick;
    CommandCase quickClosed{.command = Command::QuickOrder, .marketClosed = true};
    quickClosed.events = {u"sound error"_qs,
                          u"journal Trade: One-click order failed: Market closed"_qs,
                          u"shown on EURUSD: One-click order failed: Market closed"_qs,
                          u"reload accounts"_qs, u"reload trades"_qs};
    QTest::newRow("one-click on a closed market: refused") << quickClosed;

    CommandCase expert{.command = Command::ExpertOrder};
    expert.events = {u"answered yes"_qs, u"sound open"_qs,
                     u"experts Expert: BUY 0.30 EURUSD executed"_qs, u"reload accounts"_qs,
                     u"reload trades"_qs};
    expert.openAfter = 1;
    QTest::newRow("expert buy") << expert;
    CommandCase expertClosed{.command = Command::ExpertOrder, .marketClosed = true};
    expertClosed.events = {u"answered no"_qs,
                           u"sound error"_qs,
                           u"experts Expert: Order failed: Market closed"_qs,
                           u"shown on EURUSD: Order failed: Market closed"_qs,
                           u"reload accounts"_qs,
                           u"reload trades"_qs};
    QTest::newRow("expert buy on a closed market: refused") << expertClosed;
}

void TestTradeCommands::commandReports()
{
    QFETCH(CommandCase, c);
    if (c.setup == Setup::Position)
        QVERIFY(!place({}).isEmpty());
    else if (c.setup == Setup::PendingOrder)
        QVERIFY(!place({{u"orderKind"_qs, u"BUY_LIMIT"_qs}, {u"pendingPrice"_qs, 0.5}}).isEmpty());
    const char *list = c.setup == Setup::PendingOrder ? "pending" : "open";
    const QJsonObject trade = trades(list).at(0).toObject();
    QCOMPARE(trade.isEmpty(), c.setup == Setup::Nothing);
    const QString id = c.target.value_or(trade.value(u"id"_qs).toString());
    const double from = jsonNumber(
        trade.value(c.setup == Setup::PendingOrder ? u"pendingPrice"_qs : u"entryPrice"_qs));
    const double price = std::round((from + c.offset) * 1e5) / 1e5;
    if (c.marketClosed)
        QVERIFY(
            m_sim->control(u"set_market"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"open"_qs, false}}));

    run(c, id, trade, price);
    QStringList expected = c.events;
    expected.replaceInStrings(u"{price}"_qs, QString::number(price, 'g', 15));
    QTRY_COMPARE_WITH_TIMEOUT(m_events, expected, 10000);

    QCOMPARE(trades("open").size(), c.openAfter);
    QCOMPARE(trades("pending").size(), c.pendingAfter);
    if (c.command == Command::MoveLevel) {
        const bool moved = expected.first() == u"sound open";
        const QString member = c.kind == u"SL"   ? u"stopLoss"_qs
                               : c.kind == u"TP" ? u"takeProfit"_qs
                                                 : u"pendingPrice"_qs;
        const QJsonObject after = trades(list).at(0).toObject();
        QCOMPARE(jsonNumber(after.value(member)), moved ? price : jsonNumber(trade.value(member)));
    }
    if (c.command == Command::QuickOrder && c.openAfter > 0) {
        const QJsonObject placed = trades("open").at(0).toObject();
        QCOMPARE(placed.value(u"type"_qs).toString(), c.side);
        QCOMPARE(jsonNumber(placed.value(u"lotSize"_qs)), c.lots);
    }
}

void TestTradeCommands::commandsThatSendNothing_data()
{
    QTest::addColumn<CommandCase>("c");
    QTest::newRow("close without an id")
        << CommandCase{.command = Command::Close, .target = u""_qs};
    QTest::newRow("cancel without an id")
        << CommandCase{.command = Command::Cancel, .target = u""_qs};
    QTest::newRow("one-click without an account")
        << CommandCase{.command = Command::QuickOrder, .withAccount = false};
    QTest::newRow("expert order without an account") << CommandCase{
        .command = Command::ExpertOrder, .withAccount = false, .events = {u"answered no"_qs}};
    // Off wins over the missing account: the line is written either way.
    QTest::newRow("expert order while Algo Trading is off")
        << CommandCase{.command = Command::ExpertOrder,
                       .withAccount = false,
                       .algoTrading = false,
                       .events = {u"experts Expert: Algo Trading is OFF — order ignored. Enable "
                                  u"it in the toolbar."_qs,
                                  u"answered no"_qs}};
    QTest::newRow("expert order losing more than the day allows")
        << CommandCase{.command = Command::ExpertOrder,
                       .lots = 5,
                       .overDailyLoss = true,
                       .events = {u"sound error"_qs,
                                  u"experts Expert: Order refused: At its stop this order would "
                                  u"lose 1,600.00 USD, more than the daily loss left (700.00 "
                                  u"USD)."_qs,
                                  u"shown on EURUSD: Order refused: At its stop this order would "
                                  u"lose 1,600.00 USD, more than the daily loss left (700.00 "
                                  u"USD)."_qs,
                                  u"answered no"_qs}};
    QTest::newRow("expert order on an account that ended")
        << CommandCase{.command = Command::ExpertOrder,
                       .accountFailed = true,
                       .events = {u"sound error"_qs,
                                  u"experts Expert: Order refused: Account is not active "
                                  u"(Failed)"_qs,
                                  u"shown on EURUSD: Order refused: Account is not active "
                                  u"(Failed)"_qs,
                                  u"answered no"_qs}};
}

void TestTradeCommands::commandsThatSendNothing()
{
    QFETCH(CommandCase, c);
    const qsizetype from = m_sim->output().size();
    run(c, c.target.value_or(QString()), QJsonObject(), 0);
    QCOMPARE(m_events, c.events);
    QTest::qWait(300);
    QCOMPARE(m_events, c.events);
    QCOMPARE(tradeRequests(from), 0);
    QCOMPARE(trades("open").size(), 0);
}

void TestTradeCommands::closeAllTouchesOnlyTheSymbol_data()
{
    QTest::addColumn<bool>("trader"); // the trader's close-all, else an expert's
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("algoTrading");
    QTest::addColumn<bool>("alreadyClosed"); // the list still holds a position that is gone
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("left"); // symbols of the open positions afterwards
    QTest::addColumn<int>("closed");       // answers: closes that succeeded
    QTest::addColumn<int>("notClosed");    // failed or not sent

    const QStringList all{u"EURUSD"_qs, u"EURUSD"_qs, u"GBPUSD"_qs};
    QTest::newRow("expert: two of three positions")
        << false << u"EURUSD"_qs << true << false
        << QStringList{u"sound close"_qs, u"experts Expert: Closing 2 position(s) on EURUSD"_qs} +
               closeReloads(2)
        << QStringList{u"GBPUSD"_qs} << 2 << 1;
    // A failed close writes no line of its own: it is shown where the expert runs, and reloads.
    QTest::newRow("expert: a position closed meanwhile is sent too")
        << false << u"EURUSD"_qs << true << true
        << QStringList{u"sound close"_qs, u"experts Expert: Closing 3 position(s) on EURUSD"_qs,
                       u"sound error"_qs, u"shown on EURUSD: Close failed: Trade not found"_qs} +
               closeReloads(3)
        << QStringList{u"GBPUSD"_qs} << 2 << 2;
    QTest::newRow("expert: no position on the symbol")
        << false << u"USDJPY"_qs << true << false << QStringList() << all << 0 << 3;
    QTest::newRow("expert: Algo Trading off")
        << false << u"EURUSD"_qs << false << false
        << QStringList{u"experts Expert: Algo Trading is OFF — close ignored."_qs} << all << 0 << 3;
    // The trader's: one report once every answer is in, whatever the switch says. It hears no
    // answers of its own (-1: not counted).
    QTest::newRow("trader: two of three positions, Algo Trading off")
        << true << u"EURUSD"_qs << false << false
        << QStringList{u"sound close"_qs, u"journal Trade: Closed 2 position(s) on EURUSD"_qs} +
               closeReloads(1)
        << QStringList{u"GBPUSD"_qs} << -1 << -1;
    QTest::newRow("trader: a position closed meanwhile fails")
        << true << u"EURUSD"_qs << true << true
        << QStringList{u"sound error"_qs,
                       u"journal Trade: Closed 2 of 3 position(s) on EURUSD; 1 failed: "
                       u"Trade not found"_qs} +
               closeReloads(1)
        << QStringList{u"GBPUSD"_qs} << -1 << -1;
    QTest::newRow("trader: no position on the symbol")
        << true << u"USDJPY"_qs << true << false << QStringList() << all << -1 << -1;
}

void TestTradeCommands::closeAllTouchesOnlyTheSymbol()
{
    QFETCH(bool, trader);
    QFETCH(QString, symbol);
    QFETCH(bool, algoTrading);
    QFETCH(bool, alreadyClosed);
    QFETCH(QStringList, events);
    QFETCH(QStringList, left);
    QVERIFY(!place({}).isEmpty());
    QVERIFY(!place({{u"symbol"_qs, u"GBPUSD"_qs}}).isEmpty());
    QVERIFY(!place({{u"lotSize"_qs, 0.2}}).isEmpty());
    // A pending order on the symbol is no position: it stays.
    QVERIFY(!place({{u"orderKind"_qs, u"BUY_LIMIT"_qs}, {u"pendingPrice"_qs, 0.5}}).isEmpty());
    QList<TradeRecord> open = TradeRecord::readAll(trades("open"));
    QCOMPARE(open.size(), 3);
    if (alreadyClosed) {
        TradeRecord gone;
        gone.id = u"no-such-trade"_qs;
        gone.symbol = symbol;
        open.append(gone);
    }
    const qsizetype from = m_sim->output().size();

    m_commands->setAlgoTrading(algoTrading);
    // The sound and the line come at once; the answers in whatever order the server gives them.
    const auto sorted = [](QStringList list) {
        if (list.size() > 2)
            std::sort(list.begin() + 2, list.end());
        return list;
    };
    if (trader) {
        m_commands->closePositionsOf(symbol, open);
        QTRY_COMPARE_WITH_TIMEOUT(sorted(m_events), sorted(events), 10000);
    } else {
        int closed = 0;
        int notClosed = 0;
        m_commands->closeAllForSymbol(
            symbol, open, [&](const QString &, bool ok) { ++(ok ? closed : notClosed); });
        QTRY_COMPARE_WITH_TIMEOUT(sorted(m_events), sorted(events), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(closed + notClosed, open.size(), 10000);
        QTEST(closed, "closed");
        QTEST(notClosed, "notClosed");
    }
    if (events.size() <= 1) {
        QTest::qWait(300);
        QCOMPARE(m_events, events);
        QCOMPARE(tradeRequests(from), 0);
    }

    QStringList symbols;
    for (const QJsonValue value : trades("open"))
        symbols << value.toObject().value(u"symbol"_qs).toString();
    symbols.sort();
    QCOMPARE(symbols, left);
    QCOMPARE(trades("pending").size(), 1);
}

QTEST_MAIN(TestTradeCommands)
#include "test_tradecommands.moc"
