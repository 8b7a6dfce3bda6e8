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
    void movesAgainstTheLastPrice_data();
    void movesAgainstTheLastPrice();
    void sidesMoveOnTheirOwn();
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
    QTest::newRow("ask 10 % above the bid") << quote(1.0, 1.1) << "bid ask" << QString();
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
    // Crossed far, or far apart: either side may be the wrong one.
    QTest::newRow("ask far below bid") << quote(1.10, 1.05) << ""
                                       << "bid 1.1, ask 1.05, ask below bid";
    QTest::newRow("ask just over 10 % above the bid") << quote(1.0, 1.1002) << ""
                                                      << "bid 1, ask 1.1002, ask far above bid";
    QTest::newRow("ask 80 % above the bid") << quote(0.5, 0.9) << ""
                                            << "bid 0.5, ask 0.9, ask far above bid";
    QTest::newRow("huge ask over an ordinary bid") << quote(1.0842, 9.9e8) << ""
                                                   << "bid 1.0842, ask 9.9e+08, ask far above bid";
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
    if (check.bid > 0)
        usable << QStringLiteral("bid");
    if (check.ask > 0)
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

void TestPriceSanity::sidesMoveOnTheirOwn()
{
    PriceSanity::LastPrices last;
    QList<PriceSanity::IgnoredQuote> ignored;
    // Which sides of a EURUSD quote are taken, given as JSON text.
    const auto taken = [&](const char *quote) {
        const QJsonObject data{{u"EURUSD"_qs, QJsonDocument::fromJson(QByteArray(quote)).object()}};
        const QJsonObject eurusd =
            PriceSanity::usableQuotes(data, &ignored, &last).value(u"EURUSD"_qs).toObject();
        QStringList sides = eurusd.keys();
        sides.sort();
        return sides.join(u' ');
    };
    QCOMPARE(taken(R"({"bid":1.0842,"ask":1.0844})"), u"ask bid"_qs);
    // A side alone is measured against its own last price.
    QCOMPARE(taken(R"({"bid":1.0846})"), u"bid"_qs);
    QCOMPARE(taken(R"({"ask":9.9e8})"), QString());
    QCOMPARE(ignored.last().reason, u"ask 9.9e+08, more than 10 times from ask 1.0844"_qs);
    QCOMPARE(taken(R"({"bid":0,"ask":9.9e8})"), QString());
    QCOMPARE(ignored.last().reason, u"bid 0, ask 9.9e+08, more than 10 times from ask 1.0844"_qs);
    // The bid's own moves do not break the ask's run at its new level, nor take it.
    QCOMPARE(taken(R"({"bid":1.0848})"), u"bid"_qs);
    QCOMPARE(taken(R"({"ask":9.9e8})"), QString());
    QCOMPARE(taken(R"({"ask":9.9e8})"), QString());
    QCOMPARE(taken(R"({"ask":9.9e8})"), u"ask"_qs);
    QCOMPARE(ignored.size(), 4);
}

QTEST_GUILESS_MAIN(TestPriceSanity)
#include "test_pricesanity.moc"
