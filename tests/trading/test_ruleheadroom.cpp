#include "trading/ruleheadroom.h"

#include "look/palette.h"

#include <QJsonDocument>
#include <QTest>

using Level = RuleHeadroom::Level;
Q_DECLARE_METATYPE(RuleHeadroom::Level)

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The seeded 50K challenge: 5 % a day, 10 % in total, 8 % target.
const char challenge[] = R"({"balance":50000,"initialBalance":50000,"dayStartBalance":50000,
    "rules":{"dailyLossLimit":2500,"maxLoss":5000,"profitTarget":4000}})";

} // namespace

class TestRuleHeadroom final : public QObject
{
    Q_OBJECT

private slots:
    void headroom_data();
    void headroom();
    void accountsWithoutRules_data();
    void accountsWithoutRules();
    void dailyLossCheck();
};

void TestRuleHeadroom::headroom_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<double>("equity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("color");

    const QByteArray start(challenge);
    QTest::newRow("fresh challenge")
        << start << 50000.0
        << "Daily loss left: 2,500.00   Max loss left: 5,000.00   Target: 4,000.00" << Level::Normal
        << "";
    QTest::newRow("a quarter of the day left is still normal")
        << start << 48125.0
        << "Daily loss left: 625.00   Max loss left: 3,125.00   Target: 5,875.00" << Level::Normal
        << "";
    QTest::newRow("below a quarter: amber")
        << start << 48100.0
        << "Daily loss left: 600.00   Max loss left: 3,100.00   Target: 5,900.00" << Level::Amber
        << "#ffa726";
    QTest::newRow("a tenth left is amber")
        << start << 47750.0
        << "Daily loss left: 250.00   Max loss left: 2,750.00   Target: 6,250.00" << Level::Amber
        << "#ffa726";
    QTest::newRow("below a tenth: red")
        << start << 47725.0
        << "Daily loss left: 225.00   Max loss left: 2,725.00   Target: 6,275.00" << Level::Red
        << "#ff4a4a";
    QTest::newRow("past the limit leaves nothing, never less")
        << start << 47000.0 << "Daily loss left: 0.00   Max loss left: 2,000.00   Target: 7,000.00"
        << Level::Red << "#ff4a4a";
    QTest::newRow("target reached")
        << start << 54500.0 << "Daily loss left: 7,000.00   Max loss left: 9,500.00   Target: 0.00"
        << Level::Normal << "";
    QTest::newRow("the total limit is the tighter one")
        << QByteArray(R"({"initialBalance":50000,"dayStartBalance":46500,
                          "rules":{"dailyLossLimit":2325,"maxLoss":5000,"profitTarget":4000}})")
        << 46000.0 << "Daily loss left: 1,825.00   Max loss left: 1,000.00   Target: 8,000.00"
        << Level::Amber << "#ffa726";
    QTest::newRow("funded: no target")
        << QByteArray(R"({"initialBalance":100000,"dayStartBalance":101842.15,
                          "rules":{"dailyLossLimit":5092.11,"maxLoss":10000}})")
        << 101842.15 << "Daily loss left: 5,092.11   Max loss left: 11,842.15   Target: —"
        << Level::Normal << "";
    QTest::newRow("no day start: the daily figure is not guessed")
        << QByteArray(
               R"({"initialBalance":"50000","rules":{"dailyLossLimit":"2500","maxLoss":5000}})")
        << 45400.0 << "Daily loss left: —   Max loss left: 400.00   Target: —" << Level::Red
        << "#ff4a4a";
}

void TestRuleHeadroom::headroom()
{
    QFETCH(QByteArray, account);
    QFETCH(double, equity);
    QFETCH(QString, text);
    QFETCH(Level, level);
    QFETCH(QString, color);

    const auto rules =
        RuleHeadroom::rulesOf(AccountRecord::read(QJsonDocument::fromJson(account).object()));
    QVERIFY(rules);
    const RuleHeadroom h = RuleHeadroom::compute(*rules, equity);
    QCOMPARE(h.text(), text);
    QCOMPARE(h.level, level);
    QCOMPARE(Palette::headroomColorName(h.level), color);
}

void TestRuleHeadroom::accountsWithoutRules_data()
{
    QTest::addColumn<QByteArray>("account");

    QTest::newRow("no member") << QByteArray(R"({"balance":10000,"dayStartBalance":10000})");
    QTest::newRow("not an object") << QByteArray(R"({"rules":[2500]})");
    QTest::newRow("no limit above 0")
        << QByteArray(R"({"rules":{"dailyLossLimit":0,"maxLoss":"x","profitTarget":-5}})");
}

void TestRuleHeadroom::accountsWithoutRules()
{
    QFETCH(QByteArray, account);
    QVERIFY(!RuleHeadroom::rulesOf(AccountRecord::read(QJsonDocument::fromJson(account).object())));
}

void TestRuleHeadroom::dailyLossCheck()
{
    const auto rules = RuleHeadroom::rulesOf(AccountRecord::read(json(challenge)));
    QVERIFY(rules);
    const RuleHeadroom h = RuleHeadroom::compute(*rules, 49000);
    QVERIFY(!h.exceedsDailyLoss(1500));
    QVERIFY(h.exceedsDailyLoss(1500.01));
    // Without a daily figure nothing can be exceeded.
    RuleHeadroom::Rules noDay = *rules;
    noDay.dayStartBalance = 0;
    QVERIFY(!RuleHeadroom::compute(noDay, 49000).exceedsDailyLoss(1e9));
}

QTEST_GUILESS_MAIN(TestRuleHeadroom)
#include "test_ruleheadroom.moc"
