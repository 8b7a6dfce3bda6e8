#include "trading/ruleguard.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using Path = RuleGuard::Path;
using Kind = RuleGuard::Verdict::Kind;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

enum class Account
{
    Challenge, // 530 of the day's 2 500 left
    Demo,      // no rules
    Failed,
};

AccountRecord accountRecord(Account account)
{
    switch (account) {
    case Account::Demo:
        return AccountRecord::read(json(R"({"id":"demo","status":"ACTIVE","currency":"USD"})"));
    case Account::Failed:
        return AccountRecord::read(
            json(R"({"id":"c1","status":"FAILED","currency":"USD","initialBalance":50000,
                "dayStartBalance":50000,"rules":{"dailyLossLimit":2500,"maxLoss":5000}})"));
    case Account::Challenge:
        break;
    }
    return AccountRecord::read(
        json(R"({"id":"c1","status":"ACTIVE","currency":"USD","initialBalance":50000,
            "dayStartBalance":50000,"rules":{"dailyLossLimit":2500,"maxLoss":5000}})"));
}

RiskCalculator market()
{
    RiskCalculator risk;
    risk.setSymbols(
        {SymbolRecord::read(
             json(R"({"name":"EURUSD","digits":5,"contractSize":100000,"commission":7})")),
         SymbolRecord::read(json(R"({"name":"XAUUSD","digits":2,"contractSize":100})"))});
    risk.updateQuotes(readQuotes(json(R"({"EURUSD":{"bid":1.0982,"ask":1.0983},
                                          "XAUUSD":{"bid":2030.00,"ask":2030.30}})")));
    return risk;
}

// A position bought at 1.1001, 10 lots, and a buy limit at 1.0950 for 5 lots with a stop.
const char position[] = R"({"id":"p1","symbol":"EURUSD","type":"BUY","status":"OPEN",
    "lotSize":10,"entryPrice":1.1001,"stopLoss":0})";
const char stoppedPosition[] = R"({"id":"p2","symbol":"EURUSD","type":"BUY","status":"OPEN",
    "lotSize":10,"entryPrice":1.1001,"stopLoss":1.0980})";
const char pendingOrder[] = R"({"id":"o1","symbol":"EURUSD","type":"BUY","status":"PENDING",
    "orderKind":"BUY_LIMIT","lotSize":5,"pendingPrice":1.0950,"stopLoss":1.0940})";

struct GuardCase
{
    Path path = Path::OrderDialog;
    Account account = Account::Challenge;
    // A new order: symbol, side, lots and stop, entering at the side's price now.
    QString symbol = QStringLiteral("EURUSD");
    QString side = QStringLiteral("BUY");
    double lots = 1;
    double stop = 0;
    // A change: the trade as listed and the body that would be sent.
    const char *trade = nullptr;
    const char *body = nullptr;
    bool oneClickAsks = true;
    Kind kind = Kind::Pass;
    QString text{};
};

const QString anyway = QStringLiteral("\n\nSend it anyway?");

} // namespace

Q_DECLARE_METATYPE(GuardCase)

// Every path an order or a moved stop takes, against one table: what the guard lets go, asks
// about and refuses.
class TestRuleGuard final : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void headroomAndStatusFollowTheAccount();
};

void TestRuleGuard::verdicts_data()
{
    QTest::addColumn<GuardCase>("c");
    const auto beyond = [](const char *loss) {
        return QStringLiteral("At its stop this order would lose %1 USD, more than the daily loss "
                              "left (530.00 USD).")
            .arg(QLatin1String(loss));
    };

    // EURUSD: 10 USD a pip a lot, 7 USD commission a lot.
    QTest::newRow("dialog: stop within the day")
        << GuardCase{.lots = 1, .stop = 1.0973, .kind = Kind::Pass};
    QTest::newRow("dialog: stop beyond the day") << GuardCase{
        .lots = 5, .stop = 1.0970, .kind = Kind::Ask, .text = beyond("685.00") + anyway};
    QTest::newRow("dialog: the commission tips it over") << GuardCase{
        .lots = 5, .stop = 1.0973, .kind = Kind::Ask, .text = beyond("535.00") + anyway};
    QTest::newRow("dialog: sell stop above the bid")
        << GuardCase{.side = u"SELL"_qs,
                     .lots = 5,
                     .stop = 1.0995,
                     .kind = Kind::Ask,
                     .text = beyond("685.00") + anyway};
    QTest::newRow("dialog: no stop, a long way to go")
        << GuardCase{.lots = 0.1, .kind = Kind::Pass};
    QTest::newRow("dialog: no stop, 9.9 pips use up the day")
        << GuardCase{.lots = 5,
                     .kind = Kind::Ask,
                     .text = u"The daily loss left is used up by a move of 9.9 pips."_qs + anyway};
    QTest::newRow("one-click: the same question")
        << GuardCase{.path = Path::OneClick,
                     .lots = 5,
                     .kind = Kind::Ask,
                     .text = u"The daily loss left is used up by a move of 9.9 pips."_qs + anyway};
    QTest::newRow("one-click: the trader turned the question off")
        << GuardCase{.path = Path::OneClick, .lots = 5, .oneClickAsks = false};
    QTest::newRow("expert: no stop, refused")
        << GuardCase{.path = Path::Expert,
                     .lots = 5,
                     .kind = Kind::Refuse,
                     .text = u"The daily loss left is used up by a move of 9.9 pips."_qs};
    QTest::newRow("expert: stop beyond the day, refused") << GuardCase{.path = Path::Expert,
                                                                       .lots = 5,
                                                                       .stop = 1.0970,
                                                                       .kind = Kind::Refuse,
                                                                       .text = beyond("685.00")};
    // XAUUSD counts points (0.01); 25 pips are 0.25 % of its price: 508 points at 2030.30.
    QTest::newRow("points: 530 of them, more than 508")
        << GuardCase{.symbol = u"XAUUSD"_qs, .lots = 1, .kind = Kind::Pass};
    QTest::newRow("points: 481 of them, fewer than 508") << GuardCase{
        .symbol = u"XAUUSD"_qs,
        .lots = 1.1,
        .kind = Kind::Ask,
        .text = u"The daily loss left is used up by a move of 481 points."_qs + anyway};
    QTest::newRow("no rules: nothing asked")
        << GuardCase{.account = Account::Demo, .lots = 50, .kind = Kind::Pass};
    QTest::newRow("failed account: dialog refused")
        << GuardCase{.account = Account::Failed,
                     .lots = 0.01,
                     .kind = Kind::Refuse,
                     .text = u"Account is not active (Failed)"_qs};
    QTest::newRow("failed account: one-click refused")
        << GuardCase{.path = Path::OneClick,
                     .account = Account::Failed,
                     .lots = 0.01,
                     .kind = Kind::Refuse,
                     .text = u"Account is not active (Failed)"_qs};

    // Changes count from the price the position would close at now (the bid 1.0982), without
    // commission; a pending order from its trigger, with it.
    QTest::newRow("drag: a stop 22 pips from the bid on 10 lots")
        << GuardCase{.path = Path::DraggedLevel,
                     .trade = position,
                     .body = R"({"stopLoss":1.0960})",
                     .kind = Kind::Ask,
                     .text = beyond("2,200.00") + anyway};
    QTest::newRow("drag: a stop within the day") << GuardCase{.path = Path::DraggedLevel,
                                                              .trade = position,
                                                              .body = R"({"stopLoss":1.0980})",
                                                              .kind = Kind::Pass};
    QTest::newRow("modify: the same stop asks the same")
        << GuardCase{.path = Path::Modify,
                     .trade = position,
                     .body = R"({"stopLoss":1.0960})",
                     .kind = Kind::Ask,
                     .text = beyond("2,200.00") + anyway};
    QTest::newRow("modify: a target alone risks nothing more")
        << GuardCase{.path = Path::Modify,
                     .trade = position,
                     .body = R"({"takeProfit":1.1100})",
                     .kind = Kind::Pass};
    QTest::newRow("modify: the stop taken away")
        << GuardCase{.path = Path::Modify,
                     .trade = stoppedPosition,
                     .body = R"({"stopLoss":0,"takeProfit":1.11})",
                     .kind = Kind::Ask,
                     .text = u"The daily loss left is used up by a move of 5.3 pips."_qs + anyway};
    QTest::newRow("modify: the same stop again") << GuardCase{.path = Path::Modify,
                                                              .trade = stoppedPosition,
                                                              .body = R"({"stopLoss":1.098})",
                                                              .kind = Kind::Pass};
    QTest::newRow("drag: a pending order's trigger away from its stop")
        << GuardCase{.path = Path::DraggedLevel,
                     .trade = pendingOrder,
                     .body = R"({"stopLoss":1.0940,"pendingPrice":1.0960})",
                     .kind = Kind::Ask,
                     .text = beyond("1,035.00") + anyway};
    QTest::newRow("modify on a failed account: refused")
        << GuardCase{.path = Path::Modify,
                     .account = Account::Failed,
                     .trade = position,
                     .body = R"({"takeProfit":1.1100})",
                     .kind = Kind::Refuse,
                     .text = u"Account is not active (Failed)"_qs};
}

void TestRuleGuard::verdicts()
{
    QFETCH(GuardCase, c);
    RuleGuard guard;
    guard.setAccount(accountRecord(c.account));
    guard.setFigures(true, 50000, 48030);
    guard.setOneClickAsks(c.oneClickAsks);
    const RiskCalculator risk = market();

    RuleGuard::Verdict verdict;
    if (c.trade) {
        verdict = guard.checkChange(TradeRecord::read(json(c.trade)), json(c.body), c.path, risk);
    } else {
        RuleGuard::Order order;
        order.path = c.path;
        order.symbol = c.symbol;
        order.side = c.side == u"BUY" ? RiskCalculator::Side::Buy : RiskCalculator::Side::Sell;
        order.lots = c.lots;
        order.from = risk.entryPrice(c.symbol, order.side, false, 0);
        order.stop = c.stop;
        verdict = guard.check(order, risk);
    }
    QCOMPARE(int(verdict.kind), int(c.kind));
    QCOMPARE(verdict.text, c.text);
}

void TestRuleGuard::headroomAndStatusFollowTheAccount()
{
    RuleGuard guard;
    QSignalSpy changed(&guard, &RuleGuard::changed);
    QVERIFY(!guard.headroom());
    guard.setAccount(accountRecord(Account::Challenge));
    // No figures yet: no headroom to speak of.
    QVERIFY(!guard.headroom());
    guard.setFigures(true, 50000, 48030);
    QCOMPARE(guard.headroom()->dailyLossLeft.value_or(-1), 530.0);
    // Equity moving with the prices moves the room with it.
    guard.setFigures(true, 50000, 47800);
    QCOMPARE(guard.headroom()->dailyLossLeft.value_or(-1), 300.0);
    QCOMPARE(guard.balance(), 50000.0);
    const qsizetype reports = changed.count();
    guard.setFigures(true, 50000, 47800);
    guard.setAccount(accountRecord(Account::Challenge));
    QCOMPARE(changed.count(), reports);

    QVERIFY(guard.blockedReason().isEmpty());
    QVERIFY(guard.statusWord().isEmpty());
    guard.setAccount(accountRecord(Account::Failed));
    QCOMPARE(changed.count(), reports + 1);
    QCOMPARE(guard.blockedReason(), u"Account is not active (Failed)"_qs);
    QCOMPARE(guard.statusWord(), u"Failed"_qs);
    QCOMPARE(RuleGuard::statusWord(u"PASSED"_qs), u"Passed"_qs);
    QCOMPARE(RuleGuard::statusWord(u"UNDER_REVIEW"_qs), u"Under review"_qs);

    // Another account starts without the previous one's figures.
    guard.setAccount(accountRecord(Account::Demo));
    QVERIFY(!guard.headroom());
    QCOMPARE(guard.balance(), 0.0);
}

QTEST_GUILESS_MAIN(TestRuleGuard)
#include "test_ruleguard.moc"
