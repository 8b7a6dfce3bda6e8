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
    void unusableSidesAreDropped();
};

void TestPriceSanity::quotes_data()
{
    QTest::addColumn<QJsonValue>("quote");
    QTest::addColumn<QString>("sides");   // what is left usable: "bid ask", "bid", "ask" or ""
    QTest::addColumn<QString>("problem"); // what the Journal is told
    const auto quote = [](const QJsonValue &bid, const QJsonValue &ask) {
        return QJsonValue(QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), ask}});
    };
    const auto side = [](const char *name, const QJsonValue &price) {
        return QJsonValue(QJsonObject{{QLatin1String(name), price}});
    };
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("ordinary") << quote(1.0842, 1.0843) << "bid ask" << QString();
    QTest::newRow("numeric strings")
        << quote(QStringLiteral("1.2"), QStringLiteral("1.21")) << "bid ask" << QString();
    QTest::newRow("equal sides") << quote(2.5, 2.5) << "bid ask" << QString();
    QTest::newRow("high priced symbol") << quote(98765.5, 98790.25) << "bid ask" << QString();
    QTest::newRow("at the ceiling") << quote(1e9, 1e9) << "bid ask" << QString();
    QTest::newRow("slightly crossed") << quote(1.0850, 1.0846) << "bid ask" << QString();
    QTest::newRow("wide spread") << quote(0.5, 0.9) << "bid ask" << QString();
    // A quote may name the side that moved only.
    QTest::newRow("ask missing") << side("bid", 1.1) << "bid" << QString();
    QTest::newRow("bid missing") << side("ask", QStringLiteral("1.1")) << "ask" << QString();
    QTest::newRow("ask null") << quote(1.1, QJsonValue()) << "bid" << QString();
    // One bad side is dropped, the other still moves the symbol.
    QTest::newRow("zero bid") << quote(0, 1.1) << "ask"
                              << "bid 0, ask 1.1";
    QTest::newRow("zero ask") << quote(1.1, 0) << "bid"
                              << "bid 1.1, ask 0";
    QTest::newRow("negative bid") << quote(-1.1, 1.1) << "ask"
                                  << "bid -1.1, ask 1.1";
    // Text that reads as no finite number reads 0.
    QTest::newRow("infinite string bid") << quote(QStringLiteral("inf"), 1.1) << "ask"
                                         << "bid 0, ask 1.1";
    QTest::newRow("not a number string bid") << quote(QStringLiteral("nan"), 1.1) << "ask"
                                             << "bid 0, ask 1.1";
    QTest::newRow("text ask") << quote(1.1, QStringLiteral("n/a")) << "bid"
                              << "bid 1.1, ask 0";
    QTest::newRow("ask above the ceiling") << quote(1.1, 2e9) << "bid"
                                           << "bid 1.1, ask 2e+09";
    // Nothing left.
    QTest::newRow("huge bid, zero ask") << quote(1e308, 0) << ""
                                        << "bid 1e+308, ask 0";
    QTest::newRow("huge on both sides") << quote(1e308, 1e308) << ""
                                        << "bid 1e+308, ask 1e+308";
    QTest::newRow("above the ceiling") << quote(2e9, 2e9) << ""
                                       << "bid 2e+09, ask 2e+09";
    QTest::newRow("zero") << quote(0, 0) << ""
                          << "bid 0, ask 0";
    QTest::newRow("infinite number") << quote(inf, inf) << ""
                                     << "bid 0, ask 0";
    QTest::newRow("only side zero") << side("ask", 0) << ""
                                    << "ask 0";
    QTest::newRow("no side") << QJsonValue(QJsonObject{}) << ""
                             << "no price";
    // Crossed far: either side may be the wrong one.
    QTest::newRow("ask far below bid") << quote(1.10, 1.05) << ""
                                       << "bid 1.1, ask 1.05, ask below bid";
    QTest::newRow("not an object") << QJsonValue(1.1) << ""
                                   << "not a quote";
}

void TestPriceSanity::quotes()
{
    QFETCH(QJsonValue, quote);
    QFETCH(QString, sides);
    QFETCH(QString, problem);
    const PriceSanity::QuoteCheck check = PriceSanity::checkQuote(quote);
    QStringList usable;
    if (check.bid)
        usable << QStringLiteral("bid");
    if (check.ask)
        usable << QStringLiteral("ask");
    QCOMPARE(usable.join(u' '), sides);
    QCOMPARE(check.problem, problem);
}

void TestPriceSanity::unusableSidesAreDropped()
{
    const QJsonObject data =
        QJsonDocument::fromJson(
            R"({"EURUSD":{"bid":1e308,"ask":0},"GBPUSD":{"bid":1.27,"ask":1.2702},
                "XAUUSD":{"bid":2400.1,"ask":2300},"USDJPY":{"bid":0,"ask":"151.25"},
                "AUDUSD":{"ask":0.6612}})")
            .object();
    QList<PriceSanity::IgnoredQuote> ignored;
    const QJsonObject usable = PriceSanity::usableQuotes(data, &ignored);
    QCOMPARE(usable.keys(), (QStringList{QStringLiteral("AUDUSD"), QStringLiteral("GBPUSD"),
                                         QStringLiteral("USDJPY")}));
    QCOMPARE(usable.value(QLatin1String("GBPUSD")), data.value(QLatin1String("GBPUSD")));
    QCOMPARE(usable.value(QLatin1String("AUDUSD")), data.value(QLatin1String("AUDUSD")));
    // The bad bid is left out; the ask stays as it came.
    QCOMPARE(usable.value(QLatin1String("USDJPY")).toObject(),
             (QJsonObject{{QStringLiteral("ask"), QStringLiteral("151.25")}}));
    QCOMPARE(ignored.size(), 3);
    QCOMPARE(ignored.at(0).symbol, QStringLiteral("EURUSD"));
    QCOMPARE(ignored.at(0).reason, QStringLiteral("bid 1e+308, ask 0"));
    QCOMPARE(ignored.at(1).symbol, QStringLiteral("USDJPY"));
    QCOMPARE(ignored.at(1).reason, QStringLiteral("bid 0, ask 151.25"));
    QCOMPARE(ignored.at(2).symbol, QStringLiteral("XAUUSD"));
    QCOMPARE(ignored.at(2).reason, QStringLiteral("bid 2400.1, ask 2300, ask below bid"));

    QList<PriceSanity::IgnoredQuote> none;
    const QJsonObject clean = PriceSanity::usableQuotes(usable, &none);
    QCOMPARE(clean, usable);
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(TestPriceSanity)
#include "test_pricesanity.moc"
