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
    void movesAgainstTheLastPrice_data();
    void movesAgainstTheLastPrice();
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
    QTest::newRow("ask 10 % above the bid") << quote(1.0, 1.1) << true;
    QTest::newRow("ask just over 10 % above the bid") << quote(1.0, 1.1002) << false;
    QTest::newRow("ask 80 % above the bid") << quote(0.5, 0.9) << false;
    QTest::newRow("huge ask over an ordinary bid") << quote(1.0842, 9.9e8) << false;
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

void TestPriceSanity::movesAgainstTheLastPrice_data()
{
    // One EURUSD quote per message, each "bid" with the ask two pips above it (the last row
    // also with a quote of its own): which of them are taken.
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<QList<bool>>("taken");

    QTest::newRow("ordinary moves")
        << QList<double>{1.0842, 1.0902, 1.0702} << QList<bool>{true, true, true};
    QTest::newRow("a leap up and back")
        << QList<double>{1.0842, 9.9e8, 1.0843} << QList<bool>{true, false, true};
    QTest::newRow("a leap down") << QList<double>{150.0, 14.9, 150.5}
                                 << QList<bool>{true, false, true};
    QTest::newRow("tenfold at most")
        << QList<double>{1.0, 9.99, 1.0, 0.1001} << QList<bool>{true, true, true, true};
    // Measured from the last price taken, not from the one turned away.
    QTest::newRow("no step from a refused price")
        << QList<double>{1.0842, 50, 400, 1.0844} << QList<bool>{true, false, false, true};
    QTest::newRow("spikes between real prices never add up")
        << QList<double>{1.0842, 50, 1.0843, 50, 1.0844, 50, 1.0845, 50, 1.0846, 50}
        << QList<bool>{true, false, true, false, true, false, true, false, true, false};
    // After a wrong first price the real ones come back once they have held a while.
    QTest::newRow("a wrong first price")
        << QList<double>{9.9e8, 1.0842, 1.0843, 1.0841, 1.0842, 1.0844, 1.0845}
        << QList<bool>{true, false, false, false, false, true, true};
}

void TestPriceSanity::movesAgainstTheLastPrice()
{
    QFETCH(QList<double>, bids);
    QFETCH(QList<bool>, taken);
    PriceSanity::LastPrices last;
    QList<bool> got;
    QStringList reasons;
    for (const double bid : bids) {
        const QJsonObject data{
            {u"EURUSD"_qs, QJsonObject{{u"bid"_qs, bid}, {u"ask"_qs, bid * 1.00002}}},
            {u"GBPUSD"_qs, QJsonObject{{u"bid"_qs, 1.27}, {u"ask"_qs, 1.2702}}}};
        QList<PriceSanity::IgnoredQuote> ignored;
        const QJsonObject usable = PriceSanity::usableQuotes(data, &ignored, &last);
        got << usable.contains(u"EURUSD"_qs);
        QVERIFY(usable.contains(u"GBPUSD"_qs));
        for (const PriceSanity::IgnoredQuote &quote : ignored)
            reasons << quote.reason;
    }
    QCOMPARE(got, taken);
    if (bids.size() > 1 && bids.at(1) == 9.9e8)
        QCOMPARE(reasons.first(), u"bid 9.9e+08, ask 9.9002e+08, more than 10 times from "
                                  u"bid 1.0842, ask 1.08422"_qs);
    // Without the last prices only the fixed limits apply.
    const QJsonObject leap{{u"EURUSD"_qs, QJsonObject{{u"bid"_qs, 9.9e8}, {u"ask"_qs, 9.9e8}}}};
    QCOMPARE(PriceSanity::usableQuotes(leap), leap);
}

QTEST_GUILESS_MAIN(TestPriceSanity)
#include "test_pricesanity.moc"
