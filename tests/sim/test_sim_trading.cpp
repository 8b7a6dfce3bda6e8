#include "feedprobe.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QTest>

// Orders on the simulator's prices: fills, validation, triggers, SL/TP, account rules,
// isolation between users and persistence across a restart. Prices are paused and moved by
// the control endpoint so every case is deterministic.
class TestSimTrading final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    // Qt Test runs the slots in the order declared here. This one has to come before any trade,
    // because it compares balances and limits with their seeded values.
    void rulesPublishedAsAmounts_data();
    void rulesPublishedAsAmounts();
    void marketOrderFillsAndCloses();
    void placeRefusals_data();
    void placeRefusals();
    void pendingOrderTriggersByThePrice_data();
    void pendingOrderTriggersByThePrice();
    void stopLossAndTakeProfitHits_data();
    void stopLossAndTakeProfitHits();
    void modifyAndCancel();
    void swapChargedAtRollOver();
    void modifyRefusals_data();
    void modifyRefusals();
    // Leaves the challenge account PASSED for good; stateSurvivesRestart() expects to find it so
    // and must therefore stay after this test.
    void challengePassesAtTarget();
    void fundedAccountFailsOnDailyLoss();
    void otherUserCannotTouchTrades();
    void stateSurvivesRestart();
    void committedChangesSurviveACrash();

private:
    // Uses the main user's token whatever account the body names. Orders by another user are sent
    // through m_sim.request() directly.
    SimProcess::Answer place(const QJsonObject &body)
    {
        return m_sim.request("POST", "/api/trades/place", body, m_token);
    }
    QJsonObject order(const QString &kind, const QString &type, double lots) const;
    // The first argument becomes part of the path: "open", "pending" or "history". The tests take
    // the first entry of the history to be the trade closed last.
    QJsonArray list(const QString &which, const QString &account)
    {
        return m_sim.request("GET", "/api/trades/" + which + "?accountId=" + account, {}, m_token)
            .body.array();
    }
    QJsonObject accountRecord(const QString &id);
    // Moves the bid; the ask follows 0.0001 above it, so a bid of 1.1 means an ask of 1.1001. The
    // prices worked out in this suite rest on that spread.
    bool setBid(double bid)
    {
        return m_sim.control("set_price", {{"symbol", "EURUSD"}, {"bid", bid}});
    }
    // Put together on each call because port and token are known only once initTestCase() has run.
    QString feedUrl() const
    {
        return "ws://127.0.0.1:" + QString::number(m_sim.port()) + "/ws/terminal?token=" + m_token;
    }

    TestEnv m_env;
    SimProcess m_sim;
    QString m_token;
    // Ids of the seeded accounts, looked up by index in initTestCase(). They are read once and
    // used again after the restart, so the ids have to be persistent too.
    QString m_challenge;
    QString m_funded;
    QString m_demo;
    QString m_failed;
};

// An order on the demo account; tests for another account overwrite "accountId". An empty type
// leaves the field out, as the pending kinds such as BUY_LIMIT already name the side.
QJsonObject TestSimTrading::order(const QString &kind, const QString &type, double lots) const
{
    QJsonObject o{
        {"accountId", m_demo}, {"symbol", "EURUSD"}, {"lotSize", lots}, {"orderKind", kind}};
    if (!type.isEmpty())
        o.insert("type", type);
    return o;
}

QJsonObject TestSimTrading::accountRecord(const QString &id)
{
    for (const QJsonValue v : m_sim.request("GET", "/api/accounts", {}, m_token).body.array())
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

void TestSimTrading::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    // Paused before anything else, so that from here on prices change through setBid() alone.
    QVERIFY(m_sim.control("pause_prices"));
    m_token = m_sim.login();
    m_challenge = m_sim.accountId(m_token, 1);
    m_failed = m_sim.accountId(m_token, 2);
    m_funded = m_sim.accountId(m_token, 3);
    m_demo = m_sim.accountId(m_token, 4);
    QVERIFY(!m_demo.isEmpty());
}

void TestSimTrading::init()
{
    // Also runs before each data row. A row can therefore leave the price where its trigger was
    // hit without affecting the next one.
    QVERIFY(setBid(1.1));
}

void TestSimTrading::rulesPublishedAsAmounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QJsonObject>("rules");
    QTest::addColumn<double>("dayStartBalance");

    // Seeded accounts, before any trade of this suite: 5% daily and 10% total of the start.
    QTest::newRow("challenge: daily, total and target")
        << 1 << QJsonObject{{"dailyLossLimit", 2500}, {"maxLoss", 5000}, {"profitTarget", 4000}}
        << 50000.0;
    // The two limits have different bases. 5% of the day's starting balance of 101842.15 is
    // 5092.1075, rounded to 5092.11, while the total of 10000 is 10% of 100000 and does not grow
    // with the balance.
    QTest::newRow("funded: no target")
        << 3 << QJsonObject{{"dailyLossLimit", 5092.11}, {"maxLoss", 10000}} << 101842.15;
    QTest::newRow("wallet: none") << 0 << QJsonObject() << 0.0;
    QTest::newRow("demo: none") << 4 << QJsonObject() << 0.0;
}

void TestSimTrading::rulesPublishedAsAmounts()
{
    QFETCH(int, index);
    QFETCH(QJsonObject, rules);
    QFETCH(double, dayStartBalance);

    const QJsonObject account = accountRecord(m_sim.accountId(m_token, index));
    QVERIFY(!account.isEmpty());
    // An account without rules has to omit both fields; sending zeros or an empty object would
    // fail here. The 0.0 in those rows is a filler and is not compared.
    if (rules.isEmpty()) {
        QVERIFY(!account.contains("rules"));
        QVERIFY(!account.contains("dayStartBalance"));
        return;
    }
    QCOMPARE(account.value("rules").toObject(), rules);
    QCOMPARE(account.value("dayStartBalance").toDouble(), dayStartBalance);
}

void TestSimTrading::marketOrderFillsAndCloses()
{
    // Connected, and its greeting awaited, before the order is placed; otherwise the event for the
    // order could be sent before anyone listens.
    FeedProbe feed(feedUrl());
    QVERIFY(feed.waitFor("hello") >= 0);
    const double balance = accountRecord(m_demo).value("balance").toDouble();

    const auto buy = place(order("MARKET", "BUY", 1));
    QCOMPARE(buy.status, 201);
    const QJsonObject t = buy.body.object();
    QCOMPARE(t.value("entryPrice").toDouble(), 1.1001); // the ask
    // 7 for one lot, and it scales with the volume: later tests count on 14 for 2 lots and 140 for
    // 20.
    QCOMPARE(t.value("commission").toDouble(), -7.0);
    QCOMPARE(t.value("margin").toDouble(), 1100.10); // 100 000 x 1.1001 / 100
    QCOMPARE(t.value("status").toString(), QStringLiteral("OPEN"));
    // waitFor() gives the position of the message in the feed. The greeting came earlier, so a
    // match has to be above 0.
    QVERIFY(feed.waitFor("orders_changed") > 0);

    QVERIFY(setBid(1.1021));
    const QJsonArray open = list("open", m_demo);
    QCOMPARE(open.size(), 1);
    // (1.1021 - 1.1001) x 100 000 is 200: a buy is valued at the bid, the price at which it would
    // close, against the ask it was opened at.
    QCOMPARE(open.first().toObject().value("pnl").toDouble(), 193.0); // 200 less commission

    const int rows = feed.waitFor("trades_update", 3000);
    QVERIFY(rows > 0);
    const QJsonArray data = feed.messages.at(rows).value("data").toArray();
    QCOMPARE(data.size(), 1);
    QCOMPARE(data.first().toObject().value("id").toString(), t.value("id").toString());
    QCOMPARE(data.first().toObject().value("accountId").toString(), m_demo);

    // Remembers how many messages have come so far. The search after the close starts there, so
    // the event from placing the order cannot be taken for that of the close.
    const int before = feed.messages.size();
    const auto closed =
        m_sim.request("POST", "/api/trades/close/" + t.value("id").toString(), {}, m_token);
    QCOMPARE(closed.status, 200);
    QCOMPARE(closed.body.object().value("exitPrice").toDouble(), 1.1021);
    const int ev = feed.waitFor("orders_changed", 3000, before);
    QVERIFY(ev >= 0);
    QCOMPARE(feed.messages.at(ev).value("closeReason").toString(), QStringLiteral("MANUAL"));
    // Separates a close from the filling of a pending order, which sends the same event with
    // "filled" true.
    QCOMPARE(feed.messages.at(ev).value("filled").toBool(), false);
    QVERIFY(list("open", m_demo).isEmpty());
    QCOMPARE(list("history", m_demo).first().toObject().value("pnl").toDouble(), 193.0);
    // The balance was read before the order was placed, so the whole result of the trade,
    // commission included, has to be in the difference.
    QCOMPARE(accountRecord(m_demo).value("balance").toDouble(), balance + 193.0);

    // A sell fills at the bid; closing twice is refused.
    const auto sell = place(order("MARKET", "SELL", 0.1));
    QCOMPARE(sell.body.object().value("entryPrice").toDouble(), 1.1021);
    const QString id = sell.body.object().value("id").toString();
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 200);
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 404);
}

void TestSimTrading::placeRefusals_data()
{
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("message");
    // Each row changes a valid market buy of 0.1 lots, with the bid at 1.1 and the ask at 1.1001.
    // A row should break one rule only, since the exact message is compared.
    QTest::newRow("zero volume") << QJsonObject{{"lotSize", 0}} << "Invalid volume";
    QTest::newRow("negative volume") << QJsonObject{{"lotSize", -1}} << "Invalid volume";
    QTest::newRow("absurd volume") << QJsonObject{{"lotSize", 1e12}} << "Invalid volume";
    QTest::newRow("volume step") << QJsonObject{{"lotSize", 0.015}} << "Invalid volume";
    QTest::newRow("volume text") << QJsonObject{{"lotSize", "lots"}} << "Invalid volume";
    QTest::newRow("volume object") << QJsonObject{{"lotSize", QJsonObject{}}} << "Invalid volume";
    QTest::newRow("unknown symbol") << QJsonObject{{"symbol", "EURUSDX"}} << "Unknown symbol";
    QTest::newRow("symbol number") << QJsonObject{{"symbol", 5}} << "Unknown symbol";
    // A null value stands for "remove this field" and is handled by placeRefusals(). A QJsonObject
    // keeps a null entry, so it can carry that instruction.
    QTest::newRow("no type") << QJsonObject{{"type", QJsonValue()}} << "Invalid order type";
    QTest::newRow("lower-case type") << QJsonObject{{"type", "buy"}} << "Invalid order type";
    QTest::newRow("order kind") << QJsonObject{{"orderKind", "BUY_MARKET"}} << "Invalid order kind";
    QTest::newRow("SL above bid for a buy")
        << QJsonObject{{"stopLoss", 1.2}} << "Stop loss must be below the bid for a buy";
    QTest::newRow("TP below bid for a buy")
        << QJsonObject{{"takeProfit", 1.05}} << "Take profit must be above the bid for a buy";
    QTest::newRow("SL below ask for a sell") << QJsonObject{{"type", "SELL"}, {"stopLoss", 1.05}}
                                             << "Stop loss must be above the ask for a sell";
    QTest::newRow("TP above ask for a sell") << QJsonObject{{"type", "SELL"}, {"takeProfit", 1.2}}
                                             << "Take profit must be below the ask for a sell";
    QTest::newRow("negative SL") << QJsonObject{{"stopLoss", -1}} << "Invalid stop loss";
    // Levels that can never be meant; rounded, the largest would be answered as null.
    QTest::newRow("TP at the double limit")
        << QJsonObject{{"takeProfit", 1e308}} << "Take profit is too far from the market price";
    QTest::newRow("TP far out") << QJsonObject{{"takeProfit", 1e20}}
                                << "Take profit is too far from the market price";
    // On the right side for a buy, below the bid, so it is the check on distance that has to
    // refuse it and not the check on the side.
    QTest::newRow("SL near zero") << QJsonObject{{"stopLoss", 0.0001}}
                                  << "Stop loss is too far from the market price";
    QTest::newRow("SL far out for a sell") << QJsonObject{{"type", "SELL"}, {"stopLoss", 1e308}}
                                           << "Stop loss is too far from the market price";
    QTest::newRow("pending price far out")
        << QJsonObject{{"orderKind", "BUY_STOP"}, {"type", QJsonValue()}, {"pendingPrice", 1e308}}
        << "Pending price is too far from the market price";
    QTest::newRow("buy limit above ask")
        << QJsonObject{{"orderKind", "BUY_LIMIT"}, {"type", QJsonValue()}, {"pendingPrice", 1.2}}
        << "Buy limit price must be below the ask";
    QTest::newRow("sell stop above bid")
        << QJsonObject{{"orderKind", "SELL_STOP"}, {"type", QJsonValue()}, {"pendingPrice", 1.2}}
        << "Sell stop price must be below the bid";
    QTest::newRow("pending without price")
        << QJsonObject{{"orderKind", "BUY_STOP"}, {"type", QJsonValue()}}
        << "Invalid pending price";
    // The base order's type BUY stays in place. 1.2 is a valid price for a sell limit, above the
    // market, so the contradiction between kind and type is the one thing wrong.
    QTest::newRow("kind against type")
        << QJsonObject{{"orderKind", "SELL_LIMIT"}, {"pendingPrice", 1.2}}
        << "Order type does not match the order kind";
    // At 1 100.10 of margin per lot, 100 lots would need 110 010.
    QTest::newRow("not enough margin") << QJsonObject{{"lotSize", 100}} << "Not enough free margin";
    QTest::newRow("foreign account")
        << QJsonObject{{"accountId", "ffffffffffffffffffffffff"}} << "Account not found";
    QTest::newRow("comment type") << QJsonObject{{"comment", 12}} << "Invalid comment";
}

void TestSimTrading::placeRefusals()
{
    QFETCH(QJsonObject, change);
    QFETCH(QString, message);
    QJsonObject body = order("MARKET", "BUY", 0.1);
    for (auto it = change.begin(); it != change.end(); ++it) {
        // Carries out the convention of the rows: null takes the field out of the order, any other
        // value replaces or adds it.
        if (it.value().isNull())
            body.remove(it.key());
        else
            body.insert(it.key(), it.value());
    }
    const auto a = place(body);
    // A range and not a fixed status, because the rows are refused for different reasons; the
    // message identifies the rule.
    QVERIFY2(a.status >= 400 && a.status < 500, a.raw.constData());
    QCOMPARE(a.body.object().value("message").toString(), message);
    // A refusal must leave nothing behind. The check covers the whole demo account, so it also
    // needs the tests before it to have closed their trades.
    QVERIFY(list("open", m_demo).isEmpty());
    QVERIFY(list("pending", m_demo).isEmpty());
}

void TestSimTrading::pendingOrderTriggersByThePrice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("away");
    QTest::addColumn<double>("hit");
    QTest::addColumn<double>("fill");
    // "away" and "hit" are bids, but a buy order is triggered and filled by the ask. A bid of
    // 1.0948 gives an ask of 1.0949, at or below the 1.095 wanted, and that ask is the fill price.
    // A bid of 1.0960 gives 1.0961 and must not trigger.
    QTest::newRow("buy limit") << "BUY_LIMIT" << 1.095 << 1.0960 << 1.0948 << 1.0949;
    // A stop fills at the market and not at its trigger: a bid of 1.1052 makes the ask 1.1053,
    // slightly worse than the 1.105 asked for.
    QTest::newRow("buy stop") << "BUY_STOP" << 1.105 << 1.1040 << 1.1052 << 1.1053;
    // Sell orders are triggered and filled by the bid, so "hit" and "fill" are the same number in
    // both sell rows.
    QTest::newRow("sell limit") << "SELL_LIMIT" << 1.105 << 1.1040 << 1.1051 << 1.1051;
    QTest::newRow("sell stop") << "SELL_STOP" << 1.095 << 1.0960 << 1.0949 << 1.0949;
}

void TestSimTrading::pendingOrderTriggersByThePrice()
{
    QFETCH(QString, kind);
    QFETCH(double, trigger);
    QFETCH(double, away);
    QFETCH(double, hit);
    QFETCH(double, fill);
    FeedProbe feed(feedUrl());
    QVERIFY(feed.waitFor("hello") >= 0);
    QJsonObject body = order(kind, QString(), 0.5);
    body.insert("pendingPrice", trigger);
    const auto placed = place(body);
    QCOMPARE(placed.status, 201);
    const QString id = placed.body.object().value("id").toString();
    QCOMPARE(list("pending", m_demo).first().toObject().value("pendingPrice").toDouble(), trigger);
    // The order's own event may still be on its way; the fill's is the one after it.
    const int placedEvent = feed.waitFor("orders_changed", 3000);
    QVERIFY(placedEvent >= 0);

    // The price comes close without reaching the trigger, so the order must still be waiting. This
    // catches an order that fills on the wrong side of its price.
    QVERIFY(setBid(away));
    QCOMPARE(list("pending", m_demo).size(), 1);
    QVERIFY(setBid(hit));
    const int ev = feed.waitFor("orders_changed", 3000, placedEvent + 1);
    QVERIFY(ev >= 0);
    QCOMPARE(feed.messages.at(ev).value("filled").toBool(), true);
    QCOMPARE(feed.messages.at(ev).value("accountId").toString(), m_demo);
    QVERIFY(list("pending", m_demo).isEmpty());
    const QJsonArray open = list("open", m_demo);
    QCOMPARE(open.size(), 1);
    // The fill turns the pending order into a position under the same id, and the position still
    // tells which kind of order it came from.
    QCOMPARE(open.first().toObject().value("id").toString(), id);
    QCOMPARE(open.first().toObject().value("entryPrice").toDouble(), fill);
    QCOMPARE(open.first().toObject().value("orderKind").toString(), kind);
    // Closed here so that the next row finds no other position on the account.
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 200);
}

void TestSimTrading::stopLossAndTakeProfitHits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("stopLoss");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<double>("move");
    QTest::addColumn<QString>("reason");
    // A buy is closed by the bid: 1.0979 is below its stop of 1.098, and 1.1031 in the next row is
    // above its target of 1.103.
    QTest::newRow("buy stop loss") << "BUY" << 1.098 << 1.103 << 1.0979 << "SL";
    QTest::newRow("buy take profit") << "BUY" << 1.098 << 1.103 << 1.1031 << "TP";
    // A sell is closed by the ask, 0.0001 above the bid given here: 1.1021 reaches the stop of
    // 1.102, and in the row below 1.0969 reaches the target of 1.097.
    QTest::newRow("sell stop loss") << "SELL" << 1.102 << 1.097 << 1.1020 << "SL";
    QTest::newRow("sell take profit") << "SELL" << 1.102 << 1.097 << 1.0968 << "TP";
}

void TestSimTrading::stopLossAndTakeProfitHits()
{
    QFETCH(QString, type);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    QFETCH(double, move);
    QFETCH(QString, reason);
    FeedProbe feed(feedUrl());
    QVERIFY(feed.waitFor("hello") >= 0);
    QJsonObject body = order("MARKET", type, 0.2);
    body.insert("stopLoss", stopLoss);
    body.insert("takeProfit", takeProfit);
    QCOMPARE(place(body).status, 201);
    // The order's own event may still be on its way; the close's is the one after it.
    const int placedEvent = feed.waitFor("orders_changed", 3000);
    QVERIFY(placedEvent >= 0);
    QVERIFY(setBid(move));
    const int ev = feed.waitFor("orders_changed", 3000, placedEvent + 1);
    QVERIFY(ev >= 0);
    QCOMPARE(feed.messages.at(ev).value("closeReason").toString(), reason);
    // The level closes the position without a request from the client, so nothing is left for this
    // test to tidy up.
    QVERIFY(list("open", m_demo).isEmpty());
    QCOMPARE(list("history", m_demo).first().toObject().value("closeReason").toString(), reason);
}

void TestSimTrading::modifyAndCancel()
{
    const QString id = place(order("MARKET", "BUY", 0.3)).body.object().value("id").toString();
    // The take profit is sent as text on purpose: numbers written as strings are accepted, while
    // text that is no number is refused, as in the "SL text" row of modifyRefusals_data().
    auto a = m_sim.request("PUT", "/api/trades/modify/" + id,
                           {{"stopLoss", 1.09}, {"takeProfit", "1.11"}}, m_token);
    QCOMPARE(a.status, 200);
    QJsonObject t = list("open", m_demo).first().toObject();
    QCOMPARE(t.value("stopLoss").toDouble(), 1.09);
    QCOMPARE(t.value("takeProfit").toDouble(), 1.11);
    // 0 removes a level.
    QCOMPARE(m_sim.request("PUT", "/api/trades/modify/" + id, {{"stopLoss", 0}}, m_token).status,
             200);
    QCOMPARE(list("open", m_demo).first().toObject().value("stopLoss").toDouble(), 0.0);
    // 400 says that the trade exists but cannot be cancelled because it is a position. An id that
    // is no longer there gives 404, as at the end of this test.
    QCOMPARE(m_sim.request("POST", "/api/trades/cancel/" + id, {}, m_token).status, 400);
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 200);

    QJsonObject body = order("BUY_LIMIT", QString(), 0.4);
    body.insert("pendingPrice", 1.09);
    const QString pendingId = place(body).body.object().value("id").toString();
    // Price and stop loss change in one request. The stop of 1.07 lies below the new price of
    // 1.08, as a buy requires.
    QCOMPARE(m_sim
                 .request("PUT", "/api/trades/modify/" + pendingId,
                          {{"pendingPrice", 1.08}, {"stopLoss", 1.07}}, m_token)
                 .status,
             200);
    t = list("pending", m_demo).first().toObject();
    QCOMPARE(t.value("pendingPrice").toDouble(), 1.08);
    QCOMPARE(t.value("stopLoss").toDouble(), 1.07);
    // The counterpart of the cancel above: a pending order can be cancelled but not closed.
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + pendingId, {}, m_token).status, 400);
    QCOMPARE(m_sim.request("POST", "/api/trades/cancel/" + pendingId, {}, m_token).status, 200);
    QVERIFY(list("pending", m_demo).isEmpty());
    QCOMPARE(m_sim.request("POST", "/api/trades/cancel/" + pendingId, {}, m_token).status, 404);
}

void TestSimTrading::swapChargedAtRollOver()
{
    const QString id = place(order("MARKET", "BUY", 2)).body.object().value("id").toString();
    // Loses money from the start: the buy opened at the ask and is valued at the bid, so 0.0001 x
    // 200 000 is lost to the spread.
    QCOMPARE(list("open", m_demo).first().toObject().value("pnl").toDouble(),
             -34.0); // spread 20, commission 14
    QVERIFY(m_sim.control("roll_day"));
    const QJsonObject t = list("open", m_demo).first().toObject();
    QCOMPARE(t.value("swap").toDouble(), -13.6); // 2 x -6.8
    // The swap is part of the profit shown: -34 and -13.6 make -47.6.
    QCOMPARE(t.value("pnl").toDouble(), -47.6);
    const auto closed = m_sim.request("POST", "/api/trades/close/" + id, {}, m_token);
    // Closing at an unchanged price must give the same figures, so the swap is neither lost nor
    // charged a second time.
    QCOMPARE(closed.body.object().value("swap").toDouble(), -13.6);
    QCOMPARE(closed.body.object().value("pnl").toDouble(), -47.6);
}

void TestSimTrading::modifyRefusals_data()
{
    // Selects what is modified: a BUY_LIMIT order at 1.09 if true, otherwise an open market buy.
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("SL above bid") << false << QJsonObject{{"stopLoss", 1.2}}
                                  << "Stop loss must be below the bid for a buy";
    QTest::newRow("TP below bid") << false << QJsonObject{{"takeProfit", 1.0}}
                                  << "Take profit must be above the bid for a buy";
    QTest::newRow("pending price on a position") << false << QJsonObject{{"pendingPrice", 1.05}}
                                                 << "Only a pending order has a pending price";
    QTest::newRow("nothing") << false << QJsonObject{} << "Nothing to modify";
    QTest::newRow("SL text") << false << QJsonObject{{"stopLoss", "low"}} << "Invalid stop loss";
    QTest::newRow("limit above ask") << true << QJsonObject{{"pendingPrice", 1.2}}
                                     << "Pending price is on the wrong side of the market";
    QTest::newRow("TP far out") << false << QJsonObject{{"takeProfit", 1e308}}
                                << "Take profit is too far from the market price";
    // Below the bid and so on the right side for a buy; it is refused for its distance alone.
    QTest::newRow("SL far out") << false << QJsonObject{{"stopLoss", 1e-6}}
                                << "Stop loss is too far from the market price";
    QTest::newRow("pending price far out") << true << QJsonObject{{"pendingPrice", 1e-3}}
                                           << "Pending price is too far from the market price";
    // 1.095 is below the bid of 1.1 but above the order's own price of 1.09. For a pending order
    // the stop is therefore measured against the price at which it would fill, not against the
    // market.
    QTest::newRow("SL above pending price")
        << true << QJsonObject{{"stopLoss", 1.095}}
        << "Stop loss must be below the pending price for a buy";
}

void TestSimTrading::modifyRefusals()
{
    QFETCH(bool, pending);
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    QJsonObject o =
        order(pending ? "BUY_LIMIT" : "MARKET", pending ? QString() : QStringLiteral("BUY"), 0.1);
    if (pending)
        o.insert("pendingPrice", 1.09);
    const QString id = place(o).body.object().value("id").toString();
    // Taken from the server before the attempt, so that the comparison below shows that the
    // refused request changed neither the stop loss nor the pending price.
    const QJsonObject before = list(pending ? "pending" : "open", m_demo).first().toObject();
    const auto a = m_sim.request("PUT", "/api/trades/modify/" + id, body, m_token);
    QCOMPARE(a.status, 400);
    QCOMPARE(a.body.object().value("message").toString(), message);
    QJsonObject after = list(pending ? "pending" : "open", m_demo).first().toObject();
    QCOMPARE(after.value("stopLoss"), before.value("stopLoss"));
    QCOMPARE(after.value("pendingPrice"), before.value("pendingPrice"));
    // Each kind has its own way out, since cancelling a position or closing a pending order is
    // refused. Leaving either behind would break the next row, which reads the first entry of the
    // list.
    QCOMPARE(m_sim
                 .request("POST", (pending ? "/api/trades/cancel/" : "/api/trades/close/") + id, {},
                          m_token)
                 .status,
             200);
}

void TestSimTrading::challengePassesAtTarget()
{
    FeedProbe feed(feedUrl());
    QVERIFY(feed.waitFor("hello") >= 0);
    // 20 lots earn 2 000 for each 0.001 the price moves, enough to reach the target with a small
    // step. The fill is at 1.1001.
    QJsonObject body = order("MARKET", "BUY", 20);
    body.insert("accountId", m_challenge);
    QCOMPARE(place(body).status, 201);
    QVERIFY(setBid(1.1015)); // +2 800 less 140 commission: below the 8% target
    // A gain of 2 660 is short of the 4 000 needed, so the account must not pass too early.
    QCOMPARE(accountRecord(m_challenge).value("status").toString(), QStringLiteral("ACTIVE"));
    // The position is still open at this moment, so the target is measured with its running profit
    // and not by the balance alone.
    QVERIFY(setBid(1.1022)); // +4 200 less 140: 54 060 >= 54 000
    const int ev = feed.waitFor("account_update", 3000);
    QVERIFY(ev >= 0);
    QCOMPARE(feed.messages.at(ev).value("accountId").toString(), m_challenge);
    QCOMPARE(feed.messages.at(ev).value("status").toString(), QStringLiteral("PASSED"));
    const QJsonObject account = accountRecord(m_challenge);
    QCOMPARE(account.value("status").toString(), QStringLiteral("PASSED"));
    // Passing closes the position and books its 4 060 on top of the starting 50 000.
    QCOMPARE(account.value("balance").toDouble(), 54060.0);
    QVERIFY(list("open", m_challenge).isEmpty());
    // The same order that was accepted at the start is now refused, as a passed account takes no
    // new trades.
    QCOMPARE(place(body).status, 403);
}

void TestSimTrading::fundedAccountFailsOnDailyLoss()
{
    FeedProbe feed(feedUrl());
    QVERIFY(feed.waitFor("hello") >= 0);
    QJsonObject body = order("MARKET", "BUY", 10);
    body.insert("accountId", m_funded);
    QCOMPARE(place(body).status, 201);
    // A buy limit far below the market. The ask falls to 1.0941 in this test, well above 1.05, so
    // the order cannot fill and has to be removed by the failure of the account itself.
    QJsonObject pending = order("BUY_LIMIT", QString(), 1);
    pending.insert("accountId", m_funded);
    pending.insert("pendingPrice", 1.05);
    QCOMPARE(place(pending).status, 201);
    // The loss of 6 170 is beyond the daily limit of 5 092.11 but within the total of 10 000, so
    // the reason has to be the daily rule.
    QVERIFY(setBid(1.0940)); // -6 100 less 70: beyond 5% of the day's start
    const int ev = feed.waitFor("account_update", 3000);
    QVERIFY(ev >= 0);
    QCOMPARE(feed.messages.at(ev).value("status").toString(), QStringLiteral("FAILED"));
    QCOMPARE(accountRecord(m_funded).value("status").toString(), QStringLiteral("FAILED"));
    QVERIFY(list("open", m_funded).isEmpty());
    QVERIFY(list("pending", m_funded).isEmpty());
    QCOMPARE(list("history", m_funded).first().toObject().value("closeReason").toString(),
             QStringLiteral("DAILY_LOSS"));
}

void TestSimTrading::otherUserCannotTouchTrades()
{
    const QString id = place(order("MARKET", "BUY", 0.1)).body.object().value("id").toString();
    QVERIFY(m_sim.control("add_user", {{"email", "intruder@korvane.test"}, {"password", "pw"}}));
    const QString other = m_sim.login("intruder@korvane.test", "pw");
    QVERIFY(!other.isEmpty());
    // 404 and not 403: the answer does not tell another user that a trade with this id exists.
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, other).status, 404);
    QCOMPARE(m_sim.request("PUT", "/api/trades/modify/" + id, {{"stopLoss", 1.05}}, other).status,
             404);
    QCOMPARE(m_sim.request("POST", "/api/trades/cancel/" + id, {}, other).status, 404);
    // The body still names the main user's demo account, while the token belongs to the other
    // user.
    QJsonObject body = order("MARKET", "BUY", 0.1);
    QCOMPARE(m_sim.request("POST", "/api/trades/place", body, other).status, 404);
    // The statuses alone would not show a change made before the refusal, so the position is read
    // back: still open and without the stop loss of 1.05.
    QCOMPARE(list("open", m_demo).size(), 1);
    QCOMPARE(list("open", m_demo).first().toObject().value("stopLoss").toDouble(), 0.0);
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + id, {}, m_token).status, 200);

    // Placing on a failed account is refused.
    body.insert("accountId", m_failed);
    // This account belongs to the user who asks, so the answer is 403 and not the 404 given for a
    // foreign one.
    QCOMPARE(place(body).status, 403);
}

void TestSimTrading::stateSurvivesRestart()
{
    // Neither this position nor the pending order below is closed at the end. The next test starts
    // with both still on the account and has to allow for them.
    const QString openId = place(order("MARKET", "SELL", 0.7)).body.object().value("id").toString();
    QJsonObject pending = order("SELL_LIMIT", QString(), 0.2);
    pending.insert("pendingPrice", 1.12);
    const QString pendingId = place(pending).body.object().value("id").toString();
    // Kept whole, so that the comparison after the restart covers each field of each past trade
    // and not just the number of them.
    const QJsonArray history = list("history", m_demo);
    const double balance = accountRecord(m_demo).value("balance").toDouble();

    QVERIFY2(m_sim.restart(), qPrintable(m_sim.lastError()));
    // Sent to the new process before the trades are compared, so that moving prices cannot trigger
    // or close one of them.
    QVERIFY(m_sim.control("pause_prices"));
    QCOMPARE(m_sim.request("GET", "/api/accounts", {}, m_token).status, 200); // tokens persist
    QCOMPARE(list("open", m_demo).first().toObject().value("id").toString(), openId);
    QCOMPARE(list("pending", m_demo).first().toObject().value("id").toString(), pendingId);
    QCOMPARE(list("history", m_demo), history);
    QCOMPARE(accountRecord(m_demo).value("balance").toDouble(), balance);
    // Set by challengePassesAtTarget(), so this line fails if that test is left out of the run.
    QCOMPARE(accountRecord(m_challenge).value("status").toString(), QStringLiteral("PASSED"));
    // Logs in afresh and expects the accounts with index 0 to 4 once. Seeding a second time would
    // add to them.
    QCOMPARE(m_sim.request("GET", "/api/accounts", {}, m_sim.login()).body.array().size(),
             5); // not re-seeded
}

void TestSimTrading::committedChangesSurviveACrash()
{
    const QString first = place(order("MARKET", "BUY", 0.1)).body.object().value("id").toString();
    const QString second = place(order("MARKET", "SELL", 0.2)).body.object().value("id").toString();
    QCOMPARE(m_sim.request("POST", "/api/trades/close/" + first, {}, m_token).status, 200);
    const double balance = accountRecord(m_demo).value("balance").toDouble();
    m_sim.kill();
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    QVERIFY(m_sim.control("pause_prices"));
    QStringList open;
    for (const QJsonValue v : list("open", m_demo))
        open << v.toObject().value("id").toString();
    QVERIFY(open.contains(second));
    QVERIFY(!open.contains(first));
    QCOMPARE(list("history", m_demo).first().toObject().value("id").toString(), first);
    QCOMPARE(accountRecord(m_demo).value("balance").toDouble(), balance);
}

void TestSimTrading::cleanupTestCase()
{
    m_sim.stop();
    QCOMPARE(m_sim.sanitizerReport(), QString());
    // Read after stop(), so it concerns the orderly end of the last process and not the one killed
    // by the test before.
    QCOMPARE(m_sim.lastExitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimTrading)
#include "test_sim_trading.moc"
