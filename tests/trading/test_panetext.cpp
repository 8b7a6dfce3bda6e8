#include "trading/panetext.h"
#include "trading/pricealert.h"

#include "look/palette.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

class TestPaneText : public QObject
{
    Q_OBJECT

private slots:
    void dailyChange_data();
    void dailyChange();
    void dailyChangeMatchesTheToolkit();
    void pricesDiffer_data();
    void pricesDiffer();
    void tradeTime_data();
    void tradeTime();
    void profitColour_data();
    void profitColour();
    void newsIn_data();
    void newsIn();
    void shares_data();
    void shares();
    void staleReasons_data();
    void staleReasons();
    void impactColour_data();
    void impactColour();
    void alertFires_data();
    void alertFires();
    void alertStorageRoundTrip();
    void alertStorageReading_data();
    void alertStorageReading();

private:
    TestEnv m_env;
};

void TestPaneText::dailyChange_data()
{
    QTest::addColumn<double>("dailyOpen");
    QTest::addColumn<double>("bid");
    QTest::addColumn<QString>("text");
    QTest::newRow("rise") << 200.0 << 201.0 << QStringLiteral("+0.50%");
    QTest::newRow("unchanged") << 200.0 << 200.0 << QStringLiteral("+0.00%");
    QTest::newRow("fall") << 100.0 << 98.7 << QStringLiteral("-1.30%");
    QTest::newRow("small rise") << 1.0 << 1.0042 << QStringLiteral("+0.42%");
}

void TestPaneText::dailyChange()
{
    QFETCH(double, dailyOpen);
    QFETCH(double, bid);
    QFETCH(QString, text);
    QCOMPARE(PaneText::dailyChangeText((bid - dailyOpen) / dailyOpen * 100), text);
}

void TestPaneText::dailyChangeMatchesTheToolkit()
{
    QList<double> values{0.0, -0.0, 1.005, 2.675, 0.5, -1.23456789, 1e-7, 2345.125, -0.125};
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i)
        values.append((random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-3, 8)));
    for (double value : std::as_const(values)) {
        const QString expected =
            (value >= 0 ? QStringLiteral("+") : QString()) % QString::number(value, 'f', 2) % u'%';
        QCOMPARE(PaneText::dailyChangeText(value), expected);
    }
}

void TestPaneText::pricesDiffer_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("differ");
    QTest::newRow("one pip") << 1.10001 << 1.10002 << true;
    QTest::newRow("equal") << 101.0 << 101.0 << false;
    QTest::newRow("rounding noise") << 0.1 + 0.2 << 0.3 << false;
    QTest::newRow("large") << 65000.5 << 65000.25 << true;
}

void TestPaneText::pricesDiffer()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, differ);
    QCOMPARE(PaneText::pricesDiffer(a, b), differ);
    QCOMPARE(PaneText::pricesDiffer(b, a), differ);
}

void TestPaneText::tradeTime_data()
{
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("text");
    QTest::newRow("utc stays utc")
        << QStringLiteral("2026-03-04T05:06:07.890Z") << QStringLiteral("2026.03.04 05:06:07");
    QTest::newRow("offset not converted")
        << QStringLiteral("2026-03-04T23:59:00.000+02:00") << QStringLiteral("2026.03.04 23:59:00");
    QTest::newRow("no zone") << QStringLiteral("2026-12-31T10:00:00")
                             << QStringLiteral("2026.12.31 10:00:00");
    QTest::newRow("garbage") << QStringLiteral("yesterday") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestPaneText::tradeTime()
{
    QFETCH(QString, timestamp);
    QFETCH(QString, text);
    QCOMPARE(PaneText::tradeTimeText(timestamp), text);
}

void TestPaneText::profitColour_data()
{
    QTest::addColumn<double>("profit");
    QTest::addColumn<QString>("colour");
    QTest::newRow("flat") << 0.0 << QStringLiteral("#dcdcdc");
    QTest::newRow("gain") << 1234.5 << QStringLiteral("#3ba7ff");
    QTest::newRow("loss") << -3.0 << QStringLiteral("#ff4a4a");
}

void TestPaneText::profitColour()
{
    QFETCH(double, profit);
    QFETCH(QString, colour);
    QCOMPARE(Palette::profitColorName(profit), colour);
}

void TestPaneText::newsIn_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("started") << -1 << QStringLiteral("now");
    QTest::newRow("zero") << 0 << QStringLiteral("0m");
    QTest::newRow("59") << 59 << QStringLiteral("59m");
    QTest::newRow("60") << 60 << QStringLiteral("1h 0m");
    QTest::newRow("125") << 125 << QStringLiteral("2h 5m");
}

void TestPaneText::newsIn()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QCOMPARE(PaneText::newsInText(minutes), text);
}

void TestPaneText::impactColour_data()
{
    QTest::addColumn<QString>("impact");
    QTest::addColumn<QString>("colour");
    QTest::newRow("HIGH") << QStringLiteral("HIGH") << QStringLiteral("#ff4a4a");
    QTest::newRow("high lower case") << QStringLiteral("high") << QStringLiteral("#ff4a4a");
    QTest::newRow("Medium") << QStringLiteral("Medium") << QStringLiteral("#ffa726");
    QTest::newRow("LOW") << QStringLiteral("LOW") << QStringLiteral("#8a8a8a");
    QTest::newRow("empty") << QString() << QStringLiteral("#8a8a8a");
}

void TestPaneText::impactColour()
{
    QFETCH(QString, impact);
    QFETCH(QString, colour);
    QCOMPARE(Palette::impactColorName(impact), colour);
}

void TestPaneText::alertFires_data()
{
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("triggered");
    QTest::addColumn<double>("bid");
    QTest::addColumn<bool>("fires");
    QTest::newRow("above at the price") << true << false << 1.1 << true;
    QTest::newRow("above just below") << true << false << 1.09999 << false;
    QTest::newRow("above over") << true << false << 1.2 << true;
    QTest::newRow("below at the price") << false << false << 1.1 << true;
    QTest::newRow("below just above") << false << false << 1.10001 << false;
    QTest::newRow("below, bid 0") << false << false << 0.0 << false;
    QTest::newRow("triggered never again") << true << true << 5.0 << false;
}

void TestPaneText::alertFires()
{
    QFETCH(bool, above);
    QFETCH(bool, triggered);
    QFETCH(double, bid);
    QFETCH(bool, fires);
    const PriceAlert alert{QStringLiteral("EURUSD"), above, 1.1, triggered};
    QCOMPARE(alert.firesAt(bid), fires);
}

void TestPaneText::alertStorageRoundTrip()
{
    const QList<PriceAlert> alerts{{QStringLiteral("EURUSD"), true, 1.1, false},
                                   {QStringLiteral("XAUUSD"), false, 1900.25, true}};
    const QString text = PriceAlertStore::serialize(alerts);
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array.at(0).toObject().keys(),
             (QStringList{QStringLiteral("above"), QStringLiteral("price"),
                          QStringLiteral("symbol"), QStringLiteral("triggered")}));
    QVERIFY(!text.contains(u'\n'));
    const PriceAlertStore::Parsed parsed = PriceAlertStore::parse(text);
    QVERIFY(parsed.error.isEmpty());
    QCOMPARE(parsed.alerts, alerts);
}

void TestPaneText::alertStorageReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("error");
    QTest::newRow("absent") << QString() << 0 << false;
    QTest::newRow("empty array") << QStringLiteral("[]") << 0 << false;
    QTest::newRow("defaults") << QStringLiteral("[{\"symbol\":\"EURUSD\"}]") << 1 << false;
    QTest::newRow("price as text")
        << QStringLiteral("[{\"symbol\":\"A\",\"price\":\"1.5\"}]") << 1 << false;
    QTest::newRow("not json") << QStringLiteral("[{\"symbol\":") << 0 << true;
    QTest::newRow("object, not array") << QStringLiteral("{\"symbol\":\"A\"}") << 0 << true;
    QTest::newRow("stray element") << QStringLiteral("[{\"symbol\":\"A\"},7]") << 1 << true;
}

void TestPaneText::alertStorageReading()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, error);
    const PriceAlertStore::Parsed parsed = PriceAlertStore::parse(text);
    QCOMPARE(parsed.alerts.size(), count);
    QCOMPARE(!parsed.error.isEmpty(), error);
    if (QTest::currentDataTag() == QByteArray("defaults")) {
        const PriceAlert &alert = parsed.alerts.first();
        QCOMPARE(alert.above, false);
        QCOMPARE(alert.price, 0.0);
        QCOMPARE(alert.triggered, false);
    }
    if (QTest::currentDataTag() == QByteArray("price as text"))
        QCOMPARE(parsed.alerts.first().price, 1.5);
}

void TestPaneText::shares_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 1.304 << "1.30";
    QTest::newRow("from 0.1 on, two decimals") << 0.1 << "0.10";
    QTest::newRow("below, two significant digits") << 0.023 << "0.023";
    QTest::newRow("smaller still") << 0.002079 << "0.0021";
    QTest::newRow("never 0.00 for a loss") << 0.00004 << "0.000040";
    QTest::newRow("nothing") << 0.0 << "0.00";
}

void TestPaneText::shares()
{
    QFETCH(double, percent);
    QFETCH(QString, text);
    QCOMPARE(PaneText::shareText(percent), text);
}

void TestPaneText::staleReasons_data()
{
    QTest::addColumn<PriceFreshness::Stale>("stale");
    QTest::addColumn<QString>("text");
    const QDateTime now(QDate(2026, 12, 18), QTime(14, 5, 0));
    QTest::newRow("the feed is down") << PriceFreshness::Stale{3000, now.addSecs(-169), true}
                                      << "No live prices — as of 14:02:11";
    QTest::newRow("down since yesterday") << PriceFreshness::Stale{3000, now.addDays(-1), true}
                                          << "No live prices — as of 2026.12.17 14:05:00";
    QTest::newRow("never priced") << PriceFreshness::Stale{-1, QDateTime(), true}
                                  << "No live prices";
    QTest::newRow("one symbol stopped alone")
        << PriceFreshness::Stale{61400, now.addSecs(-61), false} << "No price for 61 s";
}

void TestPaneText::staleReasons()
{
    QFETCH(PriceFreshness::Stale, stale);
    QFETCH(QString, text);
    QCOMPARE(PaneText::staleReason(stale, QDateTime(QDate(2026, 12, 18), QTime(14, 5, 0))), text);
}

QTEST_GUILESS_MAIN(TestPaneText)
#include "test_panetext.moc"
