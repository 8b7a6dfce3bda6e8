#include "trading/depthladder.h"

#include <QList>
#include <QTest>

#include <cmath>

class TestDepthLadder : public QObject
{
    Q_OBJECT

private slots:
    void step_data()
    {
        QTest::addColumn<double>("bid");
        QTest::addColumn<double>("ask");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");
        QTest::newRow("spread wider than a point") << 1.10000 << 1.10012 << 5 << 0.00012;
        QTest::newRow("spread of one point") << 1.10000 << 1.10001 << 5 << 0.00001;
        QTest::newRow("crossed quote: one point") << 1.10010 << 1.10000 << 5 << 0.00001;
        QTest::newRow("no spread, 2 digits") << 2350.25 << 2350.25 << 2 << 0.01;
        QTest::newRow("no decimals") << 5000.0 << 5000.0 << 0 << 1.0;
    }
    void step()
    {
        QFETCH(double, bid);
        QFETCH(double, ask);
        QFETCH(int, digits);
        QFETCH(double, expected);
        QVERIFY2(std::abs(DepthLadder::step(bid, ask, digits) - expected) < 1e-12,
                 qPrintable(QString::number(DepthLadder::step(bid, ask, digits), 'g', 17)));
    }

    // Prices from the top down with the volumes the random source adds, asked for in turn.
    void rows_data()
    {
        QTest::addColumn<int>("added"); // what the random source answers every time
        QTest::newRow("lowest volumes") << 0;
        QTest::newRow("highest volumes") << 4;
    }
    void rows()
    {
        QFETCH(int, added);
        QList<int> bounds;
        const auto random = [&](int bound) {
            bounds << bound;
            return added;
        };
        const QList<DepthLadder::Row> ladder = DepthLadder::rows(1.1, 1.1002, 5, random);
        QCOMPARE(ladder.size(), 16);
        QCOMPARE(bounds, QList<int>(16, 5));
        for (int i = 0; i < 8; ++i) {
            const DepthLadder::Row &sell = ladder.at(i);
            QVERIFY(sell.sell);
            QCOMPARE(sell.volume, 61 - 7 * i + added);
            QVERIFY(std::abs(sell.price - (1.1002 + (7 - i) * 0.0002)) < 1e-12);
            const DepthLadder::Row &buy = ladder.at(8 + i);
            QVERIFY(!buy.sell);
            QCOMPARE(buy.volume, 12 + 7 * i + added);
            QVERIFY(std::abs(buy.price - (1.1 - i * 0.0002)) < 1e-12);
        }
        // The lowest sell row is the ask, the highest buy row the bid.
        QVERIFY(std::abs(ladder.at(7).price - 1.1002) < 1e-12);
        QCOMPARE(ladder.at(8).price, 1.1);
    }

    void randomIsAskedSellThenBuy()
    {
        int call = 0;
        const QList<DepthLadder::Row> ladder =
            DepthLadder::rows(100.0, 100.0, 2, [&](int) { return call++ % 2 == 0 ? 0 : 4; });
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(ladder.at(i).volume, 61 - 7 * i);
            QCOMPARE(ladder.at(8 + i).volume, 12 + 7 * i + 4);
        }
    }
};

QTEST_GUILESS_MAIN(TestDepthLadder)
#include "test_depthladder.moc"
