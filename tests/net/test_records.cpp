#include "net/apipaths.h"
#include "net/records.h"
#include "testenv.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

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
        QCOMPARE(::accountLabel(object(record.toUtf8().constData())), expected);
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
        QCOMPARE(::tradeTypeText(object(record.toUtf8().constData())), expected);
    }

    void digitsAndFormats()
    {
        QCOMPARE(symbolDigits(object(R"({"name": "EURUSD"})")), 5);
        QCOMPARE(symbolDigits(object(R"({"name": "USDJPY", "digits": 3})")), 3);
        QCOMPARE(symbolDigits(object(R"({"digits": "3"})")), 5); // integers are JSON integers
        QCOMPARE(symbolDigits(object(R"({"digits": 400})")), 10);
        const QHash<QString, int> digits =
            digitsMap(QJsonDocument::fromJson(
                          R"([{"name": "EURUSD"}, {"name": "XAUUSD", "digits": 2}, {"digits": 1}])")
                          .array());
        QCOMPARE(digits.size(), 2);
        QCOMPARE(digits.value(QStringLiteral("XAUUSD")), 2);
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
