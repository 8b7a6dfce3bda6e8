#include "net/pricesanity.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

class TestPriceSanity final : public QObject
{
    Q_OBJECT

private slots:
    void quotes_data();
    void quotes();
    void unusableQuotesAreDropped();
};

void TestPriceSanity::quotes_data()
{
    QTest::addColumn<QJsonValue>("quote");
    QTest::addColumn<bool>("usable");
    const auto quote = [](const QJsonValue &bid, const QJsonValue &ask) {
        return QJsonValue(QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), ask}});
    };
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("ordinary") << quote(1.0842, 1.0843) << true;
    QTest::newRow("numeric strings")
        << quote(QStringLiteral("1.2"), QStringLiteral("1.21")) << true;
    QTest::newRow("equal sides") << quote(2.5, 2.5) << true;
    QTest::newRow("high priced symbol") << quote(98765.5, 98790.25) << true;
    QTest::newRow("at the ceiling") << quote(1e9, 1e9) << true;
    QTest::newRow("slightly crossed") << quote(1.0850, 1.0846) << true;
    QTest::newRow("wide spread") << quote(0.5, 0.9) << true;
    QTest::newRow("huge bid, zero ask") << quote(1e308, 0) << false;
    QTest::newRow("huge on both sides") << quote(1e308, 1e308) << false;
    QTest::newRow("above the ceiling") << quote(2e9, 2e9) << false;
    QTest::newRow("zero") << quote(0, 0) << false;
    QTest::newRow("negative bid") << quote(-1.1, 1.1) << false;
    QTest::newRow("infinite string") << quote(QStringLiteral("inf"), 1.1) << false;
    QTest::newRow("not a number string") << quote(QStringLiteral("nan"), 1.1) << false;
    QTest::newRow("infinite number") << quote(inf, inf) << false;
    QTest::newRow("ask missing") << QJsonValue(QJsonObject{{QStringLiteral("bid"), 1.1}}) << false;
    QTest::newRow("ask far below bid") << quote(1.10, 1.05) << false;
    QTest::newRow("not an object") << QJsonValue(1.1) << false;
}

void TestPriceSanity::quotes()
{
    QFETCH(QJsonValue, quote);
    QFETCH(bool, usable);
    const QString problem = PriceSanity::quoteProblem(quote);
    QVERIFY2(problem.isEmpty() == usable, qPrintable(problem));
}

void TestPriceSanity::unusableQuotesAreDropped()
{
    const QJsonObject data =
        QJsonDocument::fromJson(
            R"({"EURUSD":{"bid":1e308,"ask":0},"GBPUSD":{"bid":1.27,"ask":1.2702},
                                   "XAUUSD":{"bid":2400.1,"ask":2300}})")
            .object();
    QList<PriceSanity::IgnoredQuote> ignored;
    const QJsonObject usable = PriceSanity::usableQuotes(data, &ignored);
    QCOMPARE(usable.keys(), QStringList{QStringLiteral("GBPUSD")});
    QCOMPARE(usable.value(QLatin1String("GBPUSD")), data.value(QLatin1String("GBPUSD")));
    QCOMPARE(ignored.size(), 2);
    QCOMPARE(ignored.at(0).symbol, QStringLiteral("EURUSD"));
    QCOMPARE(ignored.at(0).reason, QStringLiteral("bid 1e+308, ask 0"));
    QCOMPARE(ignored.at(1).symbol, QStringLiteral("XAUUSD"));
    QCOMPARE(ignored.at(1).reason, QStringLiteral("bid 2400.1, ask 2300, ask below bid"));

    const QJsonObject clean = PriceSanity::usableQuotes(usable);
    QCOMPARE(clean, usable);
}

QTEST_GUILESS_MAIN(TestPriceSanity)
#include "test_pricesanity.moc"
