#include "trading/riskcalculator.h"

#include <QJsonDocument>
#include <QTest>

using Side = RiskCalculator::Side;
using State = RiskCalculator::Money::State;

Q_DECLARE_METATYPE(TradeSide)
Q_DECLARE_METATYPE(RiskCalculator::Money::State)

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

SymbolRecord symbol(const char *text)
{
    return SymbolRecord::read(json(text));
}

// A small market: forex with 5 and 3 digits, gold with 2, an index whose quote currency only a
// member can tell, a cross that converts through another symbol, and pairs without a way into
// the account currency.
RiskCalculator market(const QString &accountCurrency = QStringLiteral("USD"))
{
    RiskCalculator calc(accountCurrency);
    calc.setSymbols({
        symbol(R"({"name":"EURUSD","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"GBPUSD","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"USDJPY","digits":3,"contractSize":100000})"),
        symbol(R"({"name":"EURJPY","digits":3,"contractSize":"100000"})"),
        symbol(R"({"name":"EURGBP","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"XAUUSD","digits":2,"contractSize":100})"),
        symbol(R"({"name":"US500","digits":2,"contractSize":1})"),
        symbol(R"({"name":"US30","digits":2,"contractSize":1,"quoteCurrency":"usd"})"),
        symbol(R"({"name":"XYZABC","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"EURCHF","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"USDCHF","digits":5,"contractSize":100000})"),
        symbol(R"({"name":"NZDUSD","digits":5,"contractSize":100000})"),
    });
    calc.updateQuotes(readQuotes(json(R"({
        "EURUSD":{"bid":1.08500,"ask":1.08510},
        "GBPUSD":{"bid":"1.26800","ask":"1.26820"},
        "USDJPY":{"bid":150.000,"ask":150.020},
        "EURJPY":{"bid":162.300,"ask":162.320},
        "EURGBP":{"bid":0.85500,"ask":0.85510},
        "XAUUSD":{"bid":2030.00,"ask":2030.30},
        "US500":{"bid":4780.00,"ask":4780.50},
        "US30":{"bid":37000.00,"ask":37002.00},
        "XYZABC":{"bid":1.5,"ask":1.6},
        "EURCHF":{"bid":0.95000,"ask":0.95020}
    })")));
    return calc;
}

} // namespace

class TestRiskCalculator final : public QObject
{
    Q_OBJECT

private slots:
    void moneyAtPrice_data();
    void moneyAtPrice();
    void volumeFromRisk_data();
    void volumeFromRisk();
    void pipValue_data();
    void pipValue();
    void sideOfLevels_data();
    void sideOfLevels();
    void priceUpdatesKeepMissingSides();
};

void TestRiskCalculator::moneyAtPrice_data()
{
    QTest::addColumn<QString>("accountCurrency");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<Side>("side");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("exit");
    QTest::addColumn<State>("state");
    QTest::addColumn<double>("amount");

    const QString usd = QStringLiteral("USD");
    // Stops: the money lost from the side's entry to the stop.
    QTest::newRow("5 digits, market buy from the ask")
        << usd << "EURUSD" << Side::Buy << false << 0.0 << 1.0 << 1.08410 << State::Ok << -100.0;
    QTest::newRow("5 digits, market sell from the bid")
        << usd << "EURUSD" << Side::Sell << false << 0.0 << 0.5 << 1.08600 << State::Ok << -50.0;
    QTest::newRow("5 digits, pending buy from its trigger")
        << usd << "EURUSD" << Side::Buy << true << 1.08000 << 0.1 << 1.07900 << State::Ok << -10.0;
    QTest::newRow("2 digits, contract 100")
        << usd << "XAUUSD" << Side::Buy << false << 0.0 << 0.1 << 2020.30 << State::Ok << -100.0;
    QTest::newRow("3 digits, quote JPY through USDJPY")
        << usd << "USDJPY" << Side::Buy << false << 0.0 << 1.0 << 149.520 << State::Ok
        << -50000.0 / 150.01;
    QTest::newRow("3 digits cross, pending sell through USDJPY")
        << usd << "EURJPY" << Side::Sell << true << 162.000 << 0.2 << 162.500 << State::Ok
        << -10000.0 / 150.01;
    QTest::newRow("quote GBP through GBPUSD") << usd << "EURGBP" << Side::Buy << false << 0.0 << 1.0
                                              << 0.85410 << State::Ok << -100.0 * 1.2681;
    QTest::newRow("account EUR, quote USD through EURUSD inverted")
        << "EUR"
        << "EURUSD" << Side::Buy << false << 0.0 << 1.0 << 1.08410 << State::Ok << -100.0 / 1.08505;
    QTest::newRow("quote currency named by the record")
        << usd << "US30" << Side::Sell << false << 0.0 << 2.0 << 37100.00 << State::Ok << -200.0;
    // Targets: the same arithmetic, the other way.
    QTest::newRow("target of a market buy")
        << usd << "EURUSD" << Side::Buy << false << 0.0 << 1.0 << 1.08710 << State::Ok << 200.0;
    QTest::newRow("target of a pending sell in yen")
        << usd << "USDJPY" << Side::Sell << true << 151.000 << 0.1 << 150.000 << State::Ok
        << 10000.0 / 150.01;
    // No figure rather than a wrong one.
    QTest::newRow("no quote currency known") << usd << "US500" << Side::Buy << false << 0.0 << 1.0
                                             << 4770.00 << State::NoConversion << 0.0;
    QTest::newRow("no symbol pairs the currencies")
        << usd << "XYZABC" << Side::Buy << false << 0.0 << 1.0 << 1.5 << State::NoConversion << 0.0;
    QTest::newRow("pairing symbol without a price yet")
        << usd << "EURCHF" << Side::Buy << false << 0.0 << 1.0 << 0.94000 << State::NoPrice << 0.0;
    QTest::newRow("market order before the first price")
        << usd << "NZDUSD" << Side::Buy << false << 0.0 << 1.0 << 0.60000 << State::NoPrice << 0.0;
    QTest::newRow("pending order without a trigger")
        << usd << "EURUSD" << Side::Buy << true << 0.0 << 1.0 << 1.08000 << State::NoPrice << 0.0;
    QTest::newRow("unknown symbol")
        << usd << "NOPE" << Side::Buy << true << 1.0 << 1.0 << 0.9 << State::NoPrice << 0.0;
}

void TestRiskCalculator::moneyAtPrice()
{
    QFETCH(QString, accountCurrency);
    QFETCH(QString, symbol);
    QFETCH(Side, side);
    QFETCH(bool, pending);
    QFETCH(double, trigger);
    QFETCH(double, volume);
    QFETCH(double, exit);
    QFETCH(State, state);
    QFETCH(double, amount);

    const RiskCalculator calc = market(accountCurrency);
    const double entry = calc.entryPrice(symbol, side, pending, trigger);
    const RiskCalculator::Money money = calc.result(symbol, side, volume, entry, exit);
    QCOMPARE(money.state, state);
    if (state == State::Ok)
        QVERIFY2(qAbs(money.amount - amount) < 1e-6,
                 qPrintable(QString::number(money.amount, 'f', 8)));
}

void TestRiskCalculator::volumeFromRisk_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<Side>("side");
    QTest::addColumn<double>("stop");
    QTest::addColumn<double>("maxLoss");
    QTest::addColumn<State>("state");
    QTest::addColumn<double>("lots");

    // EURUSD entries: buy 1.08510, sell 1.08500; 100 000 units per lot.
    QTest::newRow("20 pips, 100 at risk")
        << "EURUSD" << Side::Buy << 1.08310 << 100.0 << State::Ok << 0.5;
    QTest::newRow("exact fit is not rounded down")
        << "EURUSD" << Side::Buy << 1.08410 << 50.0 << State::Ok << 0.5;
    QTest::newRow("rounded down to whole steps")
        << "EURUSD" << Side::Sell << 1.08800 << 100.0 << State::Ok << 0.33;
    QTest::newRow("yen: the next step would exceed")
        << "USDJPY" << Side::Buy << 149.520 << 100.0 << State::Ok << 0.3;
    QTest::newRow("less than the smallest volume")
        << "EURUSD" << Side::Buy << 1.08210 << 1.0 << State::Ok << 0.0;
    QTest::newRow("capped at the largest volume")
        << "EURUSD" << Side::Buy << 1.08500 << 1e9 << State::Ok << 1000.0;
    QTest::newRow("stop on the winning side")
        << "EURUSD" << Side::Buy << 1.09000 << 100.0 << State::NoPrice << 0.0;
    QTest::newRow("no conversion")
        << "XYZABC" << Side::Sell << 1.7 << 100.0 << State::NoConversion << 0.0;
}

void TestRiskCalculator::volumeFromRisk()
{
    QFETCH(QString, symbol);
    QFETCH(Side, side);
    QFETCH(double, stop);
    QFETCH(double, maxLoss);
    QFETCH(State, state);
    QFETCH(double, lots);

    const RiskCalculator calc = market();
    const double entry = calc.entryPrice(symbol, side, false, 0);
    const RiskCalculator::Volume volume = calc.volumeForLoss(symbol, side, entry, stop, maxLoss);
    QCOMPARE(volume.state, state);
    QCOMPARE(volume.lots, lots);
    if (state == State::Ok && lots > 0 && lots < RiskCalculator::maxVolume) {
        // The answer stays within the amount, one more step would not.
        QVERIFY(-calc.result(symbol, side, lots, entry, stop).amount <= maxLoss + 1e-9);
        QVERIFY(-calc.result(symbol, side, lots + 0.01, entry, stop).amount > maxLoss);
    }
}

void TestRiskCalculator::pipValue_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("volume");
    QTest::addColumn<State>("state");
    QTest::addColumn<double>("amount");

    QTest::newRow("5 digits, one lot") << "EURUSD" << 1.0 << State::Ok << 10.0;
    QTest::newRow("3 digits, converted") << "USDJPY" << 1.0 << State::Ok << 1000.0 / 150.01;
    QTest::newRow("2 digits: one point") << "XAUUSD" << 0.5 << State::Ok << 0.5;
    QTest::newRow("no conversion") << "US500" << 1.0 << State::NoConversion << 0.0;
}

void TestRiskCalculator::pipValue()
{
    QFETCH(QString, symbol);
    QFETCH(double, volume);
    QFETCH(State, state);
    QFETCH(double, amount);

    const RiskCalculator::Money money = market().pipValue(symbol, volume);
    QCOMPARE(money.state, state);
    if (state == State::Ok)
        QVERIFY2(qAbs(money.amount - amount) < 1e-9,
                 qPrintable(QString::number(money.amount, 'f', 8)));
}

void TestRiskCalculator::sideOfLevels_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("buyEntry");
    QTest::addColumn<double>("sellEntry");
    QTest::addColumn<int>("stopSide"); // -1 none, 0 buy, 1 sell
    QTest::addColumn<int>("targetSide");

    QTest::newRow("below the bid") << 1.08000 << 1.08510 << 1.08500 << 0 << 1;
    QTest::newRow("above the ask") << 1.09000 << 1.08510 << 1.08500 << 1 << 0;
    QTest::newRow("inside the spread") << 1.08505 << 1.08510 << 1.08500 << -1 << -1;
    QTest::newRow("pending, below the trigger") << 1.07 << 1.08 << 1.08 << 0 << 1;
    QTest::newRow("at the trigger") << 1.08 << 1.08 << 1.08 << -1 << -1;
    QTest::newRow("no level") << 0.0 << 1.08510 << 1.08500 << -1 << -1;
    QTest::newRow("no price yet") << 1.08 << 0.0 << 0.0 << -1 << -1;
}

void TestRiskCalculator::sideOfLevels()
{
    QFETCH(double, level);
    QFETCH(double, buyEntry);
    QFETCH(double, sellEntry);
    QFETCH(int, stopSide);
    QFETCH(int, targetSide);

    const auto code = [](std::optional<Side> side) {
        return side ? (*side == Side::Buy ? 0 : 1) : -1;
    };
    QCOMPARE(code(RiskCalculator::sideOfStop(level, buyEntry, sellEntry)), stopSide);
    QCOMPARE(code(RiskCalculator::sideOfTarget(level, buyEntry, sellEntry)), targetSide);
}

void TestRiskCalculator::priceUpdatesKeepMissingSides()
{
    RiskCalculator calc = market();
    calc.updateQuotes(
        readQuotes(json(R"({"EURUSD":{"bid":1.2},"USDJPY":"junk","GBPUSD":{"bid":"x"}})")));
    QCOMPARE(calc.bid(QStringLiteral("EURUSD")), 1.2);
    QCOMPARE(calc.ask(QStringLiteral("EURUSD")), 1.08510);
    QCOMPARE(calc.bid(QStringLiteral("USDJPY")), 150.000);
    QCOMPARE(calc.bid(QStringLiteral("GBPUSD")), 1.268);
}

QTEST_GUILESS_MAIN(TestRiskCalculator)
#include "test_riskcalculator.moc"
