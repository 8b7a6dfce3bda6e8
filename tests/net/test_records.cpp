#include "net/accountrecord.h"
#include "net/accountupdate.h"
#include "net/apipaths.h"
#include "net/feedhello.h"
#include "net/newscalendar.h"
#include "net/orderschange.h"
#include "net/records.h"
#include "net/symbolrecord.h"
#include "net/tradeprofit.h"
#include "net/traderecord.h"
#include "testenv.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// One element of a list as the server could send it, and what it must read as.
template <typename Record> struct ReadRow
{
    const char *name;
    const char *json; // an element of a list: an object, or any other JSON value
    Record expected;
};

template <typename Record> Record readElement(const char *json)
{
    const QByteArray list = QByteArray("[") + json + "]";
    return Record::readAll(array(list.constData())).value(0);
}

using Rules = AccountRecord::Rules;

} // namespace

Q_DECLARE_METATYPE(AccountRecord)
Q_DECLARE_METATYPE(SymbolRecord)
Q_DECLARE_METATYPE(AccountRecord::Rules)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void jsonNumber_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << R"({"v": 1.23456})" << 1.23456;
        QTest::newRow("numeric string") << R"({"v": "1.23456"})" << 1.23456;
        QTest::newRow("negative string") << R"({"v": "-42.5"})" << -42.5;
        QTest::newRow("string that is no number") << R"({"v": "abc"})" << 0.0;
        QTest::newRow("empty string") << R"({"v": ""})" << 0.0;
        QTest::newRow("not-a-number text") << R"({"v": "nan"})" << 0.0;
        QTest::newRow("infinite text") << R"({"v": "inf"})" << 0.0;
        QTest::newRow("missing") << R"({})" << 0.0;
        QTest::newRow("null") << R"({"v": null})" << 0.0;
        QTest::newRow("boolean") << R"({"v": true})" << 0.0;
        QTest::newRow("object") << R"({"v": {"x": 1}})" << 0.0;
    }
    void jsonNumber()
    {
        QFETCH(QString, record);
        QFETCH(double, expected);
        QCOMPARE(::jsonNumber(object(record.toUtf8().constData()).value(QLatin1String("v"))),
                 expected);
    }

    // Members the reader fills must follow the shared rules: numbers may be numeric strings,
    // integers must be JSON integers, a member of the wrong type reads as if it were missing.
    void accountRecord_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<AccountRecord>("expected");
        const auto full = [] {
            AccountRecord a;
            a.id = u"acc-1"_qs;
            a.type = u"CHALLENGE"_qs;
            a.isFunded = true;
            a.planName = u"Pro 50K"_qs;
            a.planSteps = 2;
            a.phase = 2;
            a.balance = 50123.45;
            a.status = u"ACTIVE"_qs;
            a.currency = u"USD"_qs;
            return a;
        };
        const ReadRow<AccountRecord> rows[] = {
            {"every member", R"({"id": "acc-1", "type": "CHALLENGE", "isFunded": true,
                "Plan": {"name": "Pro 50K", "steps": 2}, "phase": 2, "balance": 50123.45,
                "status": "ACTIVE", "currency": "USD"})",
             full()},
            {"balance as a numeric string", R"({"balance": "50123.45"})",
             [] {
                 AccountRecord a;
                 a.balance = 50123.45;
                 return a;
             }()},
            {"balance that is no number", R"({"balance": "n/a"})", AccountRecord()},
            {"no members: one step, phase one", R"({})", AccountRecord()},
            {"an element that is no object", R"("acc-1")", AccountRecord()},
            {"booleans as texts read false", R"({"isWallet": "true", "isFunded": 1})",
             AccountRecord()},
            {"integers as texts take the default", R"({"phase": "3", "Plan": {"steps": "2"}})",
             AccountRecord()},
            {"plan that is no object", R"({"Plan": "Pro 50K"})", AccountRecord()},
            {"id that is no text", R"({"id": 42, "status": true})", AccountRecord()},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.json) << row.expected;
    }
    void accountRecord()
    {
        QFETCH(QString, json);
        QFETCH(AccountRecord, expected);
        const AccountRecord read = readElement<AccountRecord>(json.toUtf8().constData());
        QCOMPARE(read.id, expected.id);
        QCOMPARE(read.type, expected.type);
        QCOMPARE(read.isWallet, expected.isWallet);
        QCOMPARE(read.isFunded, expected.isFunded);
        QCOMPARE(read.planName, expected.planName);
        QCOMPARE(read.planSteps, expected.planSteps);
        QCOMPARE(read.phase, expected.phase);
        QCOMPARE(read.balance, expected.balance);
        QCOMPARE(read.status, expected.status);
        QCOMPARE(read.currency, expected.currency);
        QVERIFY(!read.rules);
    }

    void symbolRecord_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<SymbolRecord>("expected");
        const auto symbol = [](int digits, double contractSize, double dailyOpen) {
            SymbolRecord s;
            s.name = u"XAUUSD"_qs;
            s.digits = digits;
            s.contractSize = contractSize;
            s.dailyOpen = dailyOpen;
            return s;
        };
        const ReadRow<SymbolRecord> rows[] = {
            {"every member", R"({"name": "XAUUSD", "description": "Gold", "digits": 2,
                "dailyOpen": 2001.5, "contractSize": 100, "commission": 7, "swapLong": -1.5,
                "swapShort": 0.25, "sortOrder": 4, "quoteCurrency": "USD"})",
             [] {
                 SymbolRecord s;
                 s.name = u"XAUUSD"_qs;
                 s.description = u"Gold"_qs;
                 s.digits = 2;
                 s.dailyOpen = 2001.5;
                 s.contractSize = 100;
                 s.commission = 7;
                 s.swapLong = -1.5;
                 s.swapShort = 0.25;
                 s.sortOrder = 4;
                 s.quoteCurrency = u"USD"_qs;
                 return s;
             }()},
            {"digits missing: five", R"({"name": "XAUUSD"})", symbol(5, 0, 0)},
            {"digits as a text: five", R"({"name": "XAUUSD", "digits": "2"})", symbol(5, 0, 0)},
            {"digits beyond ten", R"({"name": "XAUUSD", "digits": 400})", symbol(10, 0, 0)},
            {"negative digits", R"({"name": "XAUUSD", "digits": -3})", symbol(0, 0, 0)},
            {"figures as numeric texts",
             R"({"name": "XAUUSD", "contractSize": "100", "dailyOpen": "2001.5"})",
             symbol(5, 100, 2001.5)},
            {"null daily open", R"({"name": "XAUUSD", "dailyOpen": null})", symbol(5, 0, 0)},
            {"sort order as a text", R"({"sortOrder": "4"})", SymbolRecord()},
            {"an element that is no object", R"(["XAUUSD"])", SymbolRecord()},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.json) << row.expected;
    }
    void symbolRecord()
    {
        QFETCH(QString, json);
        QFETCH(SymbolRecord, expected);
        const SymbolRecord read = readElement<SymbolRecord>(json.toUtf8().constData());
        QCOMPARE(read.name, expected.name);
        QCOMPARE(read.description, expected.description);
        QCOMPARE(read.digits, expected.digits);
        QCOMPARE(read.dailyOpen, expected.dailyOpen);
        QCOMPARE(read.contractSize, expected.contractSize);
        QCOMPARE(read.commission, expected.commission);
        QCOMPARE(read.swapLong, expected.swapLong);
        QCOMPARE(read.swapShort, expected.swapShort);
        QCOMPARE(read.sortOrder, expected.sortOrder);
        QCOMPARE(read.quoteCurrency, expected.quoteCurrency);
    }

    void symbolOrder()
    {
        const QList<SymbolRecord> symbols = SymbolRecord::readAll(array(
            R"([{"name": "b", "sortOrder": 2}, {"name": "a", "sortOrder": 2},
                {"name": "Z", "sortOrder": 2}, {"name": "last", "sortOrder": 9},
                {"name": "first", "sortOrder": -1}, {"name": "unordered"}])"));
        QList<SymbolRecord> sorted = symbols;
        std::sort(sorted.begin(), sorted.end(), SymbolRecord::sortsBefore);
        QStringList names;
        for (const SymbolRecord &symbol : sorted)
            names << symbol.name;
        // Ties by name, case-sensitively: capitals first.
        QCOMPARE(names, QStringList(
                            {u"first"_qs, u"unordered"_qs, u"Z"_qs, u"a"_qs, u"b"_qs, u"last"_qs}));
    }

    // The account's rules: a limit below 0 counts as none, and a rules object without any
    // limit is no rules at all (the bases are read only for an account with rules).
    void accountRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("hasRules");
        QTest::addColumn<Rules>("expected");
        QTest::newRow("no rules") << R"({"dayStartBalance": 100})" << false << Rules();
        QTest::newRow("rules that are no object")
            << R"({"rules": [1, 2], "dayStartBalance": 100})" << false << Rules();
        QTest::newRow("no limit above zero")
            << R"({"rules": {"dailyLossLimit": 0, "maxLoss": -5, "profitTarget": "x"}})" << false
            << Rules();
        QTest::newRow("every figure")
            << R"({"rules": {"dailyLossLimit": 500, "maxLoss": 1000, "profitTarget": 800},
                   "dayStartBalance": 10200, "initialBalance": 10000})"
            << true << Rules{500, 1000, 800, 10200, 10000};
        QTest::newRow("figures as numeric texts")
            << R"({"rules": {"dailyLossLimit": "500"}, "dayStartBalance": "10200.5"})" << true
            << Rules{500, 0, 0, 10200.5, 0};
        QTest::newRow("a negative limit is none")
            << R"({"rules": {"dailyLossLimit": -500, "maxLoss": 1000}})" << true
            << Rules{0, 1000, 0, 0, 0};
    }
    void accountRules()
    {
        QFETCH(QString, json);
        QFETCH(bool, hasRules);
        QFETCH(Rules, expected);
        const std::optional<Rules> rules =
            AccountRecord::read(object(json.toUtf8().constData())).rules;
        QCOMPARE(rules.has_value(), hasRules);
        if (!rules)
            return;
        QCOMPARE(rules->dailyLossLimit, expected.dailyLossLimit);
        QCOMPARE(rules->maxLoss, expected.maxLoss);
        QCOMPARE(rules->profitTarget, expected.profitTarget);
        QCOMPARE(rules->dayStartBalance, expected.dayStartBalance);
        QCOMPARE(rules->initialBalance, expected.initialBalance);
    }

    void tradeRecord_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<TradeRecord>("expected");
        const auto closed = [] {
            TradeRecord t;
            t.id = u"t-1"_qs;
            t.accountId = u"acc-1"_qs;
            t.symbol = u"EURUSD"_qs;
            t.side = TradeSide::Buy;
            t.type = u"BUY"_qs;
            t.orderKind = u"MARKET"_qs;
            t.status = u"CLOSED"_qs;
            t.lotSize = 0.5;
            t.entryPrice = 1.1;
            t.pendingPrice = 1.09;
            t.stopLoss = 1.05;
            t.takeProfit = 1.2;
            t.commission = -3.5;
            t.swap = -0.25;
            t.pnl = 123.45;
            t.margin = 110;
            t.exitPrice = 1.12;
            t.createdAt = u"2026-03-02T10:00:00Z"_qs;
            t.closeTime = u"2026-03-02T11:00:00Z"_qs;
            t.closeReason = u"TP"_qs;
            t.comment = u"breakout"_qs;
            t.present = true;
            return t;
        };
        const auto with = [](auto change) {
            TradeRecord t;
            t.present = true;
            change(t);
            return t;
        };
        const ReadRow<TradeRecord> rows[] = {
            {"every member", R"({"id": "t-1", "accountId": "acc-1", "symbol": "EURUSD",
                "type": "BUY", "orderKind": "MARKET", "status": "CLOSED", "lotSize": 0.5,
                "entryPrice": 1.1, "pendingPrice": 1.09, "stopLoss": 1.05, "takeProfit": 1.2,
                "commission": -3.5, "swap": -0.25, "pnl": 123.45, "margin": 110,
                "exitPrice": 1.12, "createdAt": "2026-03-02T10:00:00Z",
                "closedAt": "2026-03-02T11:00:00Z", "updatedAt": "2026-03-02T11:00:05Z",
                "closeReason": "TP", "comment": "breakout"})",
             closed()},
            {"numbers as numeric texts", R"({"lotSize": "0.5", "pnl": "-12.5", "stopLoss": "x"})",
             with([](TradeRecord &t) {
                 t.lotSize = 0.5;
                 t.pnl = -12.5;
             })},
            {"a type of exactly BUY is a buy", R"({"type": "BUY"})", with([](TradeRecord &t) {
                 t.type = u"BUY"_qs;
                 t.side = TradeSide::Buy;
             })},
            {"a lower-case buy is a sell", R"({"type": "buy"})",
             with([](TradeRecord &t) { t.type = u"buy"_qs; })},
            {"no type is a sell", R"({"symbol": "EURUSD"})",
             with([](TradeRecord &t) { t.symbol = u"EURUSD"_qs; })},
            {"a null close time shows the last change",
             R"({"closedAt": null, "updatedAt": "2026-03-02T11:00:05Z"})",
             with([](TradeRecord &t) { t.closeTime = u"2026-03-02T11:00:05Z"_qs; })},
            {"a missing close time stays empty", R"({"updatedAt": "2026-03-02T11:00:05Z"})",
             with([](TradeRecord &) {})},
            {"a close time that is no text stays empty",
             R"({"closedAt": 1772449200, "updatedAt": "2026-03-02T11:00:05Z"})",
             with([](TradeRecord &) {})},
            {"no members", R"({})", TradeRecord()},
            {"an element that is no object", R"(17)", TradeRecord()},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.json) << row.expected;
    }
    void tradeRecord()
    {
        QFETCH(QString, json);
        QFETCH(TradeRecord, expected);
        const TradeRecord read = readElement<TradeRecord>(json.toUtf8().constData());
        QCOMPARE(read.id, expected.id);
        QCOMPARE(read.accountId, expected.accountId);
        QCOMPARE(read.symbol, expected.symbol);
        QCOMPARE(read.isBuy(), expected.isBuy());
        QCOMPARE(read.type, expected.type);
        QCOMPARE(read.orderKind, expected.orderKind);
        QCOMPARE(read.status, expected.status);
        QCOMPARE(read.lotSize, expected.lotSize);
        QCOMPARE(read.entryPrice, expected.entryPrice);
        QCOMPARE(read.pendingPrice, expected.pendingPrice);
        QCOMPARE(read.stopLoss, expected.stopLoss);
        QCOMPARE(read.takeProfit, expected.takeProfit);
        QCOMPARE(read.commission, expected.commission);
        QCOMPARE(read.swap, expected.swap);
        QCOMPARE(read.pnl, expected.pnl);
        QCOMPARE(read.margin, expected.margin);
        QCOMPARE(read.exitPrice, expected.exitPrice);
        QCOMPARE(read.createdAt, expected.createdAt);
        QCOMPARE(read.closeTime, expected.closeTime);
        QCOMPARE(read.closeReason, expected.closeReason);
        QCOMPARE(read.comment, expected.comment);
        QCOMPARE(read.present, expected.present);
    }

    // The status decides what a trade is, compared case-sensitively.
    void tradeIsPending()
    {
        QVERIFY(TradeRecord::read(object(R"({"status": "PENDING"})")).isPending());
        QVERIFY(!TradeRecord::read(object(R"({"status": "pending"})")).isPending());
        QVERIFY(!TradeRecord::read(object(R"({"status": "OPEN"})")).isPending());
        QVERIFY(!TradeRecord::read(object(R"({})")).isPending());
    }

    // The feed's events: members of the wrong type read as missing, every row of an update is
    // kept (the session decides which are its own).
    void feedEvents()
    {
        const OrdersChange orders = OrdersChange::read(
            object(R"({"type": "orders_changed", "accountId": "acc-1", "filled": "true",
                       "closeReason": "SL"})"));
        QCOMPARE(orders.accountId, u"acc-1"_qs);
        QVERIFY(!orders.filled);
        QCOMPARE(orders.closeReason, u"SL"_qs);
        QVERIFY(OrdersChange::read(object(R"({"filled": true})")).filled);
        QVERIFY(OrdersChange::read(object(R"({"closeReason": 7})")).closeReason.isEmpty());

        const AccountUpdate account =
            AccountUpdate::read(object(R"({"accountId": "acc-1", "status": "FAILED"})"));
        QCOMPARE(account.accountId, u"acc-1"_qs);
        QCOMPARE(account.status, u"FAILED"_qs);

        const QList<TradeProfit> profits = TradeProfit::readAll(array(
            R"([{"accountId": "acc-1", "id": "t-1", "pnl": "12.5"}, "junk", {"pnl": true}])"));
        QCOMPARE(profits.size(), 3);
        QCOMPARE(profits.at(0).accountId, u"acc-1"_qs);
        QCOMPARE(profits.at(0).id, u"t-1"_qs);
        QCOMPARE(profits.at(0).pnl, 12.5);
        QVERIFY(profits.at(1).id.isEmpty());
        QCOMPARE(profits.at(2).pnl, 0.0);
    }

    // The hello keeps every element of its symbols (the Journal counts them) and reads its
    // price map as every other price message.
    void feedHello()
    {
        const FeedHello hello = FeedHello::read(
            object(R"({"type": "hello", "symbols": [{"name": "EURUSD", "digits": 5}, 3, {}],
                       "prices": {"EURUSD": {"bid": "1.1", "ask": 1.1002}, "GBPUSD": "junk"}})"));
        QCOMPARE(hello.symbols.size(), 3);
        QCOMPARE(hello.symbols.at(0).name, u"EURUSD"_qs);
        QVERIFY(hello.symbols.at(1).name.isEmpty());
        QCOMPARE(hello.prices.size(), 2);
        QCOMPARE(hello.prices.at(0).symbol, u"EURUSD"_qs);
        QCOMPARE(hello.prices.at(0).bid, 1.1);
        QCOMPARE(hello.prices.at(0).ask, 1.1002);
        QCOMPARE(hello.prices.at(1).bid, 0.0);

        const FeedHello bare = FeedHello::read(object(R"({"type": "hello", "symbols": {}})"));
        QVERIFY(bare.symbols.isEmpty());
        QVERIFY(bare.prices.isEmpty());
    }

    void newsCalendar_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("notifyMinutes");
        QTest::addColumn<int>("firstMinutes");
        QTest::newRow("events and setting")
            << R"({"events": [{"minutesUntil": 12}, {}], "settings": {"notifyMin": 30}})" << 2 << 30
            << 12;
        QTest::newRow("setting missing")
            << R"({"events": [{"minutesUntil": 12}]})" << 1 << 15 << 12;
        QTest::newRow("setting as a text")
            << R"({"events": [], "settings": {"notifyMin": "30"}})" << 0 << 15 << 0;
        QTest::newRow("settings that are no object")
            << R"({"events": [{"minutesUntil": -3}], "settings": 30})" << 1 << 15 << -3;
        QTest::newRow("minutes as a text")
            << R"({"events": [{"minutesUntil": "12"}]})" << 1 << 15 << 0;
        QTest::newRow("events that are no list")
            << R"({"events": {"minutesUntil": 12}})" << 0 << 15 << 0;
        QTest::newRow("an answer that is a list") << R"([{"minutesUntil": 12}])" << 0 << 15 << 0;
    }
    void newsCalendar()
    {
        QFETCH(QString, answer);
        QFETCH(int, events);
        QFETCH(int, notifyMinutes);
        QFETCH(int, firstMinutes);
        const NewsCalendar calendar =
            NewsCalendar::read(QJsonDocument::fromJson(answer.toUtf8()), 15);
        QCOMPARE(calendar.events.size(), events);
        QCOMPARE(calendar.notifyMinutes, notifyMinutes);
        if (events > 0)
            QCOMPARE(calendar.events.first().minutesUntil, firstMinutes);
    }

    void newsEvent()
    {
        const NewsCalendar::Event event = NewsCalendar::Event::read(
            object(R"({"id": "nfp", "eventTime": "2026-03-06T13:30:00Z", "minutesUntil": 45,
                       "impact": "HIGH", "currency": "USD", "title": "Non-Farm Payrolls"})"));
        QCOMPARE(event.id, u"nfp"_qs);
        QCOMPARE(event.eventTime, u"2026-03-06T13:30:00Z"_qs);
        QCOMPARE(event.minutesUntil, 45);
        QCOMPARE(event.impact, u"HIGH"_qs);
        QCOMPARE(event.currency, u"USD"_qs);
        QCOMPARE(event.title, u"Non-Farm Payrolls"_qs);
    }

    void accountLabel_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wallet wins over demo") << R"({"isWallet": true, "type": "DEMO"})"
                                               << "Real";
        QTest::newRow("demo") << R"({"type": "DEMO", "Plan": {"name": "Starter"}})"
                              << "Demo";
        QTest::newRow("funded") << R"({"isFunded": true, "Plan": {"name": "Pro 50K", "steps": 2}})"
                                << "Pro 50K — Funded";
        QTest::newRow("one-step challenge") << R"({"Plan": {"name": "Rapid", "steps": 1}})"
                                            << "Rapid — Challenge";
        QTest::newRow("steps missing means one") << R"({"Plan": {"name": "Rapid"}})"
                                                 << "Rapid — Challenge";
        QTest::newRow("two-step phase 1") << R"({"phase": 1, "Plan": {"name": "Pro", "steps": 2}})"
                                          << "Pro — Challenge 1/2";
        QTest::newRow("phase beyond steps is capped")
            << R"({"phase": 3, "Plan": {"name": "Pro", "steps": 2}})"
            << "Pro — Challenge 2/2";
        QTest::newRow("phase missing means one") << R"({"Plan": {"name": "Pro", "steps": 3}})"
                                                 << "Pro — Challenge 1/3";
        QTest::newRow("no plan name") << R"({"isFunded": true})"
                                      << "Account — Funded";
    }
    void accountLabel()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        QCOMPARE(AccountRecord::read(object(record.toUtf8().constData())).label(), expected);
    }

    void tradeTypeText_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("buy limit") << R"({"type": "BUY", "orderKind": "BUY_LIMIT"})"
                                   << "buy limit";
        QTest::newRow("sell stop") << R"({"type": "SELL", "orderKind": "SELL_STOP"})"
                                   << "sell stop";
        QTest::newRow("market sell") << R"({"type": "SELL", "orderKind": "MARKET"})"
                                     << "sell";
        QTest::newRow("kind missing") << R"({"type": "BUY"})"
                                      << "buy";
    }
    void tradeTypeText()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        QCOMPARE(TradeRecord::read(object(record.toUtf8().constData())).typeText(), expected);
    }

    void digitsAndFormats()
    {
        const auto digits = [](const char *json) {
            return SymbolRecord::read(object(json)).digits;
        };
        QCOMPARE(digits(R"({"name": "EURUSD"})"), 5);
        QCOMPARE(digits(R"({"name": "USDJPY", "digits": 3})"), 3);
        QCOMPARE(digits(R"({"digits": "3"})"), 5); // integers are JSON integers
        QCOMPARE(digits(R"({"digits": 400})"), 10);
        QCOMPARE(formatPrice(1.1, 5), QStringLiteral("1.10000"));
        QCOMPARE(formatPrice(2345.678, 2), QStringLiteral("2345.68"));
        QCOMPARE(formatPrice(1.5, 40), QStringLiteral("1.5000000000")); // at most 10 decimals
        QCOMPARE(formatPrice(1.5, -3), QStringLiteral("2"));
        QCOMPARE(shortId(QStringLiteral("0123456789abcdef")), QStringLiteral("01234567"));
        QCOMPARE(shortId(QStringLiteral("abc")), QStringLiteral("abc"));
    }

    // The fast path writes what the toolkit writes, rounding included.
    void formatPriceMatchesTheToolkit_data()
    {
        QTest::addColumn<double>("value");
        const double tie = 2345.125; // exact half at the third decimal
        const QList<QPair<const char *, double>> rows{
            {"zero", 0.0},
            {"negative zero", -0.0},
            {"tie below half", 1.005},
            {"tie below half 2", 2.675},
            {"exact half", 0.5},
            {"exact half odd", 1.5},
            {"exact half even", 2.5},
            {"exact tie", tie},
            {"half an ulp above a tie", std::nextafter(tie, 10000.0)},
            {"half an ulp below a tie", std::nextafter(tie, 0.0)},
            {"negative tie", -0.125},
            {"negative", -1.23456789},
            {"tiny", 1e-7},
            {"1e-9", 1e-9},
            {"negative tiny", -1e-9},
            {"large", 123456789.123456},
            {"carries into the integer", 99999.999995},
            {"1e14", 1e14},
            {"beyond 1e15", 3e15},
            {"huge negative", -7e20},
            {"binary fraction", 0.0625},
            {"just above a tie", 1.0000005},
        };
        for (const auto &[name, value] : rows)
            QTest::newRow(name) << value;
        QRandomGenerator random(7);
        for (int i = 0; i < 200; ++i)
            QTest::addRow("random %d", i)
                << (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-3, 8));
    }
    void formatPriceMatchesTheToolkit()
    {
        QFETCH(double, value);
        for (int decimals : {0, 1, 2, 3, 5, 10}) {
            QCOMPARE(formatPrice(value, decimals), QString::number(value, 'f', decimals));
        }
    }

    void formatPriceOfNonFiniteValues()
    {
        for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
            QCOMPARE(formatPrice(value, 5), QString::number(value, 'f', 5));
    }

    void formatMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.00");
        QTest::newRow("grouped") << 1234.5 << QStringLiteral("1,234.50");
        QTest::newRow("negative") << -3.0 << QStringLiteral("-3.00");
        QTest::newRow("half cent") << -3.005 << QStringLiteral("-3.00");
        QTest::newRow("millions") << -1234567.891 << QStringLiteral("-1,234,567.89");
    }
    void formatMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(::formatMoney(amount), text);
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs"); // -1: does not parse
        QTest::newRow("with milliseconds") << "2026-12-18T10:15:30.250Z" << qint64(1797588930250);
        QTest::newRow("without milliseconds") << "2026-12-18T10:15:30Z" << qint64(1797588930000);
        QTest::newRow("with offset") << "2026-12-18T11:15:30.000+01:00" << qint64(1797588930000);
        QTest::newRow("garbage") << "yesterday" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        const QDateTime time = parseTimestamp(text);
        if (msecs < 0) {
            QVERIFY(!time.isValid());
            return;
        }
        QVERIFY(time.isValid());
        QCOMPARE(time.toMSecsSinceEpoch(), msecs);
    }

    // Values from the server go into paths and queries; they must never change the path's
    // shape or add query items.
    void pathsEncodeValues_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain id") << ApiPaths::openTrades(QStringLiteral("acc-1"))
                                  << "/api/trades/open?accountId=acc-1";
        QTest::newRow("query injection") << ApiPaths::pendingTrades(QStringLiteral("a&accountId=b"))
                                         << "/api/trades/pending?accountId=a%26accountId%3Db";
        QTest::newRow("path traversal") << ApiPaths::closeTrade(QStringLiteral("../accounts"))
                                        << "/api/trades/close/..%2Faccounts";
        QTest::newRow("candles") << ApiPaths::candles(QStringLiteral("US 30"), QStringLiteral("1h"))
                                 << "/api/candles?symbol=US%2030&timeframe=1h";
        QTest::newRow("drawings without account")
            << ApiPaths::drawings(QStringLiteral("EURUSD"), {}) << "/api/drawings?symbol=EURUSD";
        QTest::newRow("drawings with account")
            << ApiPaths::drawings(QStringLiteral("EURUSD"), QStringLiteral("a1"))
            << "/api/drawings?symbol=EURUSD&accountId=a1";
    }
    void pathsEncodeValues()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
