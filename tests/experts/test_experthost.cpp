#include "experts/experthost.h"
#include "experts/expertorderguard.h"
#include "experts/expertscriptgate.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <bit>
#include <cmath>

namespace {

// Closes 1, 2, 3, ... n (oldest first), so a shift names its value: close(s) = n - s.
QList<Candle> rising(int n, double start = 1, double step = 1)
{
    QList<Candle> candles;
    for (int i = 0; i < n; ++i) {
        const double c = start + i * step;
        candles.append(Candle{1000 + i * 60000, c - 0.25, c + 0.5, c - 0.5, c, 1});
    }
    return candles;
}

QList<Candle> fromCloses(const QList<double> &closes)
{
    QList<Candle> candles;
    for (int i = 0; i < closes.size(); ++i)
        candles.append(Candle{1000 + i * 60000, closes[i], closes[i], closes[i], closes[i], 1});
    return candles;
}

// The whole walk, written out as plainly as possible: the reference the host must equal.
double emaWalk(const QList<Candle> &candles, int period, int shift)
{
    const int end = int(candles.size()) - 1 - shift;
    const double k = 2.0 / (period + 1);
    double value = 0;
    for (int i = 0; i < period; ++i)
        value += candles[i].close;
    value /= period;
    for (int i = period; i <= end; ++i)
        value = k * candles[i].close + (1.0 - k) * value;
    return value;
}

bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

class TestExpertHost : public QObject
{
    Q_OBJECT

private slots:
    void series_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<double>("close");
        QTest::newRow("forming bar") << 100 << qint64(0) << 100.0;
        QTest::newRow("last closed bar") << 100 << qint64(1) << 99.0;
        QTest::newRow("oldest bar") << 100 << qint64(99) << 1.0;
        QTest::newRow("one past the oldest") << 100 << qint64(100) << 0.0;
        QTest::newRow("negative") << 100 << qint64(-1) << 0.0;
        QTest::newRow("beyond 32 bits") << 100 << qint64(2147483648LL) << 0.0;
        QTest::newRow("most negative 32-bit") << 100 << qint64(-2147483648LL) << 0.0;
        QTest::newRow("no candles") << 0 << qint64(0) << 0.0;
    }
    void series()
    {
        QFETCH(int, bars);
        QFETCH(qint64, shift);
        QFETCH(double, close);
        const QList<Candle> candles = rising(bars);
        ExpertHost host;
        host.setCandles(&candles);
        QCOMPARE(host.bars(), bars);
        QCOMPARE(host.close(shift), close);
        // The other fields come from the same bar.
        QCOMPARE(host.high(shift), close == 0 ? 0.0 : close + 0.5);
        QCOMPARE(host.low(shift), close == 0 ? 0.0 : close - 0.5);
        QCOMPARE(host.open(shift), close == 0 ? 0.0 : close - 0.25);
    }

    void withoutChart()
    {
        ExpertHost host;
        QCOMPARE(host.bars(), 0);
        QCOMPARE(host.close(0), 0.0);
        QCOMPARE(host.ma(1, 0, 0), 0.0);
        QCOMPARE(host.rsi(1, 0), 0.0);
        QCOMPARE(host.bid(), 0.0);
        QCOMPARE(host.positionsCount(), 0);
        // Nothing installed: calls do nothing and raise nothing.
        host.buy(1, 0, 0);
        host.closeAll();
        host.print(QStringLiteral("x"));
        QCOMPARE(host.point(), 1e-5);
        host.setDigits(3);
        QCOMPARE(host.point(), 1e-3);
    }

    void movingAverage_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("method");
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<double>("expected");
        const double k = 2.0 / 11;
        QTest::newRow("sma short of period") << 9 << qint64(10) << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("sma exactly period") << 10 << qint64(10) << qint64(0) << qint64(0) << 5.5;
        QTest::newRow("sma shifted") << 20 << qint64(10) << qint64(0) << qint64(1) << 14.5;
        QTest::newRow("ema seed") << 10 << qint64(10) << qint64(1) << qint64(0) << 5.5;
        QTest::newRow("ema one step")
            << 11 << qint64(10) << qint64(1) << qint64(0) << k * 11 + (1 - k) * 5.5;
        QTest::newRow("method 2 is simple") << 20 << qint64(10) << qint64(2) << qint64(0) << 15.5;
        QTest::newRow("method -1 is simple") << 20 << qint64(10) << qint64(-1) << qint64(0) << 15.5;
        QTest::newRow("period 0") << 20 << qint64(0) << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("negative shift") << 20 << qint64(5) << qint64(1) << qint64(-1) << 0.0;
        QTest::newRow("huge period") << 20 << qint64(1) << qint64(1) << qint64(1) << 19.0;
        QTest::newRow("period beyond 32 bits")
            << 20 << qint64(4294967297LL) << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("shift beyond 32 bits")
            << 20 << qint64(5) << qint64(0) << qint64(4294967297LL) << 0.0;
    }
    void movingAverage()
    {
        QFETCH(int, bars);
        QFETCH(qint64, period);
        QFETCH(qint64, method);
        QFETCH(qint64, shift);
        QFETCH(double, expected);
        const QList<Candle> candles = rising(bars);
        ExpertHost host;
        host.setCandles(&candles);
        QCOMPARE(host.ma(period, method, shift), expected);
    }

    void rsi_data()
    {
        QTest::addColumn<QList<double>>("closes");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<double>("expected");
        QList<double> up, down, flat;
        for (int i = 0; i < 15; ++i) {
            up.append(1 + i);
            down.append(20 - i);
            flat.append(3);
        }
        QTest::newRow("14 candles are too few") << up.mid(0, 14) << qint64(14) << qint64(0) << 0.0;
        QTest::newRow("only rising") << up << qint64(14) << qint64(0) << 100.0;
        QTest::newRow("only falling") << down << qint64(14) << qint64(0) << 0.0;
        QTest::newRow("unchanged") << flat << qint64(14) << qint64(0) << 100.0;
        // Changes +2, -1, +2, -1: gains 4, losses 2 over 4 -> 100 - 100 / 3.
        QTest::newRow("mixed") << QList<double>{10, 12, 11, 13, 12} << qint64(4) << qint64(0)
                               << 100.0 - 100.0 / 3.0;
        // Shift 1 uses the window ending at the bar before: changes +2, -1, +2 over 3.
        QTest::newRow("shifted") << QList<double>{10, 12, 11, 13, 12} << qint64(3) << qint64(1)
                                 << 100.0 - 100.0 / (1.0 + (4.0 / 3) / (1.0 / 3));
        QTest::newRow("period 0") << up << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("negative shift") << up << qint64(3) << qint64(-1) << 0.0;
        QTest::newRow("shift beyond 32 bits") << up << qint64(3) << qint64(1LL << 33) << 0.0;
    }
    void rsi()
    {
        QFETCH(QList<double>, closes);
        QFETCH(qint64, period);
        QFETCH(qint64, shift);
        QFETCH(double, expected);
        const QList<Candle> candles = fromCloses(closes);
        ExpertHost host;
        host.setCandles(&candles);
        QCOMPARE(host.rsi(period, shift), expected);
    }

    // The kept exponential values must be bit for bit those of the whole walk while live prices
    // move the forming bar, new bars start, and the history is replaced.
    void exponentialAverageEqualsTheWalk()
    {
        QRandomGenerator random(42);
        QList<Candle> candles;
        double price = 1.1;
        for (int i = 0; i < 400; ++i) {
            price += (random.generateDouble() - 0.5) * 0.001;
            candles.append(Candle{1000 + i * 60000, price, price, price, price, 1});
        }
        ExpertHost host;
        host.setCandles(&candles);
        for (int step = 0; step < 3000; ++step) {
            const int action = random.bounded(100);
            if (action < 70) {
                price += (random.generateDouble() - 0.5) * 0.001;
                candles.last().close = price;
                host.seriesChangedFrom(candles.size() - 1);
            } else if (action < 97) {
                candles.append(Candle{candles.last().time + 60000, price, price, price, price, 1});
                host.seriesChangedFrom(candles.size() - 2);
            } else {
                // A reloaded history, one bar shorter, with other closes.
                candles.removeLast();
                for (Candle &c : candles)
                    c.close += 0.0001;
                host.seriesChangedFrom(0);
            }
            for (int period : {10, 30}) {
                for (int shift : {0, 1, 2, 7}) {
                    const double kept = host.ma(period, 1, shift);
                    const double walked = emaWalk(candles, period, shift);
                    if (!sameBits(kept, walked))
                        QFAIL(qPrintable(QStringLiteral("step %1 period %2 shift %3: %4 vs %5")
                                             .arg(step)
                                             .arg(period)
                                             .arg(shift)
                                             .arg(kept, 0, 'g', 17)
                                             .arg(walked, 0, 'g', 17)));
                }
            }
        }
    }

    // A list replaced without notice (other first bar, or shorter) is noticed too.
    void exponentialAverageNoticesAReplacedList()
    {
        QList<Candle> candles = rising(50);
        ExpertHost host;
        host.setCandles(&candles);
        QVERIFY(sameBits(host.ma(10, 1, 1), emaWalk(candles, 10, 1)));
        candles = rising(50, 7, 0.5);
        candles[0].time = 5;
        QVERIFY(sameBits(host.ma(10, 1, 1), emaWalk(candles, 10, 1)));
        candles.resize(30);
        QVERIFY(sameBits(host.ma(10, 1, 1), emaWalk(candles, 10, 1)));
    }

    void scriptIntegers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("integer");
        QTest::newRow("fraction") << 2.7 << qint64(2);
        QTest::newRow("negative fraction") << -2.7 << qint64(-2);
        QTest::newRow("NaN") << std::nan("") << qint64(0);
        QTest::newRow("beyond 32 bits") << 2147483648.0 << qint64(2147483648LL);
        QTest::newRow("infinity") << HUGE_VAL << qint64(-1);
        QTest::newRow("beyond 64 bits") << 1e300 << qint64(-1);
    }
    void scriptIntegers()
    {
        QFETCH(double, value);
        QFETCH(qint64, integer);
        QCOMPARE(ExpertScriptGate::integer(value), integer);
    }

    void orderLimit()
    {
        ExpertHost host;
        int sent = 0;
        host.orderFn = [&sent](const QString &, double, double, double) { ++sent; };
        host.setOrderLimit(3, 400);
        QSignalSpy reached(&host, &ExpertHost::orderLimitReached);
        for (int i = 0; i < 3; ++i)
            host.buy(0.1, 0, 0);
        QCOMPARE(sent, 3);
        QVERIFY(!host.isOrderLimitReached());
        host.sell(0.1, 0, 0);
        QCOMPARE(sent, 3);
        QCOMPARE(reached.size(), 1);
        QCOMPARE(reached.first().at(0).toInt(), 3);
        // Once reached, nothing more goes out, also after the window passed.
        QTest::qWait(450);
        host.buy(0.1, 0, 0);
        QCOMPARE(sent, 3);
        QCOMPARE(reached.size(), 1);
    }

    void orderLimitCountsOnlyTheWindow()
    {
        ExpertHost host;
        int sent = 0;
        host.orderFn = [&sent](const QString &, double, double, double) { ++sent; };
        host.setOrderLimit(2, 300);
        host.buy(0.1, 0, 0);
        host.buy(0.1, 0, 0);
        QTest::qWait(350);
        host.buy(0.1, 0, 0);
        QCOMPARE(sent, 3);
        QVERIFY(!host.isOrderLimitReached());
    }

    void orderGuard()
    {
        ExpertOrderGuard guard;
        QCOMPARE(guard.count(0), 0);
        guard.tradesShown({QStringLiteral("old")}, 0);
        guard.orderSent();
        guard.orderSent();
        QCOMPARE(guard.count(0), 2);
        guard.orderAnswered(false, 10); // refused
        QCOMPARE(guard.count(10), 1);
        guard.orderAnswered(true, 20);
        // Answered, but the trade list has not shown it yet.
        QCOMPARE(guard.count(30), 1);
        guard.tradesShown({QStringLiteral("old")}, 40);
        QCOMPARE(guard.count(40), 1);
        guard.tradesShown({QStringLiteral("old"), QStringLiteral("new")}, 50);
        QCOMPARE(guard.count(50), 0);
        // A position that never showed stops counting after the wait.
        guard.orderSent();
        guard.orderAnswered(true, 100);
        QCOMPARE(guard.count(100 + ExpertOrderGuard::awaitMs - 1), 1);
        QCOMPARE(guard.count(100 + ExpertOrderGuard::awaitMs), 0);
    }
};

QTEST_GUILESS_MAIN(TestExpertHost)
#include "test_experthost.moc"
