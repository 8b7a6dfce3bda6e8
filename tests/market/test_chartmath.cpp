// The chart maths without widgets: viewport geometry, price range, grid steps, indicator
// formulas and their cache, the ruler, candle parsing, the forming bar and the timeframe table.

#include "market/candle.h"
#include "market/chartviewport.h"
#include "market/indicatorcache.h"
#include "market/indicators.h"
#include "market/timeframes.h"
#include "testenv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QList<Candle> closes(const QList<double> &values)
{
    QList<Candle> candles;
    qint64 time = 1700000000000;
    for (double close : values) {
        candles.append(Candle{time, close, close, close, close, 1});
        time += 60000;
    }
    return candles;
}

QList<Candle> flatSeries(qsizetype count, double price)
{
    QList<Candle> candles(count, Candle{1, price, price, price, price, 1});
    return candles;
}

qsizetype definedCount(const QList<double> &values)
{
    return std::count_if(values.cbegin(), values.cend(), [](double v) { return !std::isnan(v); });
}

bool sameValues(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::isnan(a.at(i)) != std::isnan(b.at(i)))
            return false;
        if (!std::isnan(a.at(i)) && a.at(i) != b.at(i))
            return false;
    }
    return true;
}

qint64 utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

class ChartMathTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void layout_data();
    void layout();
    void visibleRange_data();
    void visibleRange();
    void mappings();
    void zoomClamps();
    void priceRange_data();
    void priceRange();
    void gridStep_data();
    void gridStep();
    void timeGridStep_data();
    void timeGridStep();
    void anchorIndex();
    void farAnchors_data();
    void farAnchors();
    void clipToReach_data();
    void clipToReach();

    void movingAverage_data();
    void movingAverage();
    void rsi_data();
    void rsi();
    void cacheMatchesFullComputation();

    void ruler_data();
    void ruler();
    void timeLabels_data();
    void timeLabels();

    void parseCandles();
    void formingBar_data();
    void formingBar();
    void timeframes_data();
    void timeframes();

private:
    std::unique_ptr<TestEnv> m_env;
};

void ChartMathTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void ChartMathTest::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("rsi");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QRect>("plot");
    QTest::addColumn<QRect>("pane");
    QTest::addColumn<int>("margin");

    // 160 / 5 = 32 is raised to 60; 160 - 22 - 61 = 77.
    QTest::newRow("minimum size with RSI")
        << QSize(240, 160) << true << false << QRect(0, 0, 172, 77) << QRect(0, 78, 172, 60) << 0;
    QTest::newRow("minimum size without RSI")
        << QSize(240, 160) << false << false << QRect(0, 0, 172, 138) << QRect() << 0;
    // 1000 / 5 = 200 is capped at 130.
    QTest::newRow("tall window caps the pane")
        << QSize(900, 1000) << true << false << QRect(0, 0, 832, 847) << QRect(0, 848, 832, 130)
        << 0;
    QTest::newRow("tiny widget keeps a 10 pixel plot")
        << QSize(20, 20) << false << false << QRect(0, 0, 10, 10) << QRect() << 0;
    // Plot 100 wide: 16 % is 16, raised to 24; plot 500 wide: 80.
    QTest::newRow("shift margin floor")
        << QSize(168, 300) << false << true << QRect(0, 0, 100, 278) << QRect() << 24;
    QTest::newRow("shift margin 16 percent")
        << QSize(568, 300) << false << true << QRect(0, 0, 500, 278) << QRect() << 80;
}

void ChartMathTest::layout()
{
    QFETCH(QSize, size);
    QFETCH(bool, rsi);
    QFETCH(bool, shift);
    QFETCH(QRect, plot);
    QFETCH(QRect, pane);
    QFETCH(int, margin);

    const ChartViewport view(size, rsi, shift, 7.0, 0, 0);
    QCOMPARE(view.plotRect(), plot);
    if (rsi)
        QCOMPARE(view.rsiRect(), pane);
    QCOMPARE(view.margin(), margin);
}

void ChartMathTest::visibleRange_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("rightIndex");
    QTest::addColumn<int>("count");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");

    // Plot 732 wide at spacing 7: int(732 / 7) + 1 = 105 bars.
    QTest::newRow("following the newest bar")
        << 800 << 7.0 << 999.0 << 1000 << qsizetype(895) << qsizetype(999);
    QTest::newRow("fewer bars than fit")
        << 800 << 7.0 << 49.0 << 50 << qsizetype(0) << qsizetype(49);
    QTest::newRow("right index past the series")
        << 800 << 7.0 << 1200.0 << 1000 << qsizetype(895) << qsizetype(999);
    QTest::newRow("fractional index rounds half away")
        << 800 << 7.0 << 500.5 << 1000 << qsizetype(397) << qsizetype(501);
    QTest::newRow("empty series") << 800 << 7.0 << 0.0 << 0 << qsizetype(0) << qsizetype(-1);
    QTest::newRow("widest zoom") << 800 << 40.0 << 999.0 << 1000 << qsizetype(981)
                                 << qsizetype(999);
}

void ChartMathTest::visibleRange()
{
    QFETCH(int, width);
    QFETCH(double, spacing);
    QFETCH(double, rightIndex);
    QFETCH(int, count);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);

    const ChartViewport view(QSize(width, 500), false, false, spacing, rightIndex, count);
    const ChartViewport::Range range = view.visibleRange();
    QCOMPARE(range.first, first);
    QCOMPARE(range.last, last);
}

void ChartMathTest::mappings()
{
    ChartViewport view(QSize(800, 500), false, false, 7.0, 999, 1000);
    const QRect plot = view.plotRect();
    // The right anchor bar sits on the plot edge, its neighbours one spacing apart.
    QCOMPARE(view.xForIndex(999), double(plot.right()));
    QCOMPARE(view.xForIndex(998), plot.right() - 7.0);
    QCOMPARE(view.indexAtX(plot.right()), qint64(999));
    QCOMPARE(view.indexAtX(plot.right() - 3), qint64(999)); // 0.43 bars: rounds back
    QCOMPARE(view.indexAtX(plot.right() - 4), qint64(998));
    QCOMPARE(view.indexAtX(plot.right() + 35), qint64(1004)); // beyond the series
    // Halves round away from zero: 3.5 pixels at spacing 7 is half a bar.
    ChartViewport half(QSize(800, 500), false, false, 2.0, 10, 20);
    QCOMPARE(half.indexAtX(half.plotRect().right() - 1), qint64(10)); // 9.5 -> 10
    QCOMPARE(half.indexAtX(half.plotRect().right() - 3), qint64(9));  // 8.5 -> 9

    view.setPriceRange({1.0, 2.0});
    QCOMPARE(view.yForPrice(2.0), 0.0);
    QCOMPARE(view.yForPrice(1.0), double(plot.height()));
    QCOMPARE(view.priceAtY(plot.height() / 2.0), 1.5);
    QCOMPARE(view.priceAtY(view.yForPrice(1.25)), 1.25);

    ChartViewport shifted(QSize(568, 300), false, true, 7.0, 99, 100);
    QCOMPARE(shifted.xForIndex(99), double(shifted.plotRect().right() - 80));
}

void ChartMathTest::zoomClamps()
{
    double in = 7.0;
    double out = 7.0;
    for (int i = 0; i < 20; ++i) {
        in = ChartViewport::zoomedIn(in);
        out = ChartViewport::zoomedOut(out);
    }
    QCOMPARE(in, 40.0);
    QCOMPARE(out, 1.0);
    QCOMPARE(ChartViewport::zoomedIn(7.0), 7.0 * 1.2);
    QCOMPARE(ChartViewport::clampSpacing(0.2), 1.0);
}

void ChartMathTest::priceRange_data()
{
    QTest::addColumn<QList<Candle>>("candles");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<bool>("autoScroll");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");

    QList<Candle> two{{1, 1.0, 1.5, 1.0, 1.2, 1}, {2, 1.2, 2.0, 1.1, 1.9, 1}};
    // pad = 1.0 x 0.06 + 1e-9
    QTest::newRow("highs and lows padded") << two << qsizetype(0) << qsizetype(1) << 0.0 << 0.0
                                           << true << 1.0 - 0.06 - 1e-9 << 2.0 + 0.06 + 1e-9;
    QTest::newRow("flat bars") << flatSeries(5, 1.2345) << qsizetype(0) << qsizetype(4) << 0.0
                               << 0.0 << true << 1.2345 - 1e-9 << 1.2345 + 1e-9;
    // Live prices widen the range only while following the newest bar.
    QTest::newRow("bid and ask counted")
        << flatSeries(3, 2.0) << qsizetype(0) << qsizetype(2) << 1.0 << 3.0 << true
        << 1.0 - 0.12 - 1e-9 << 3.0 + 0.12 + 1e-9;
    QTest::newRow("live price ignored while scrolled back")
        << flatSeries(3, 2.0) << qsizetype(0) << qsizetype(2) << 1.0 << 3.0 << false << 2.0 - 1e-9
        << 2.0 + 1e-9;
    QTest::newRow("missing ask uses the bid")
        << flatSeries(3, 2.0) << qsizetype(0) << qsizetype(2) << 3.0 << 0.0 << true
        << 2.0 - 0.06 - 1e-9 << 3.0 + 0.06 + 1e-9;
    QTest::newRow("nothing counted") << QList<Candle>() << qsizetype(0) << qsizetype(-1) << 0.0
                                     << 0.0 << true << -0.06 - 1e-9 << 1.06 + 1e-9;
    QTest::newRow("range past the series") << two << qsizetype(1) << qsizetype(7) << 0.0 << 0.0
                                           << true << 1.1 - 0.054 - 1e-9 << 2.0 + 0.054 + 1e-9;
}

void ChartMathTest::priceRange()
{
    QFETCH(QList<Candle>, candles);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(bool, autoScroll);
    QFETCH(double, min);
    QFETCH(double, max);

    const ChartViewport::PriceRange range =
        ChartViewport::priceRange(candles, {first, last}, bid, ask, autoScroll);
    QVERIFY2(std::abs(range.min - min) < 1e-12, qPrintable(QString::number(range.min, 'g', 17)));
    QVERIFY2(std::abs(range.max - max) < 1e-12, qPrintable(QString::number(range.max, 'g', 17)));
}

void ChartMathTest::gridStep_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("step");

    // 460 / 46 = 10 intervals: raw 0.00123, mag 0.001, r 1.23 -> 0.002.
    QTest::newRow("r below 2") << 0.0123 << 460 << 0.002;
    QTest::newRow("r exactly 1") << 0.01 << 460 << 0.001;
    QTest::newRow("r below 5") << 0.04 << 460 << 0.005;
    QTest::newRow("r above 5") << 0.07 << 460 << 0.01;
    QTest::newRow("at least two intervals") << 10.0 << 50 << 5.0;
    QTest::newRow("empty range") << 0.0 << 460 << 1.0;
    QTest::newRow("large prices") << 2500.0 << 460 << 500.0;
}

void ChartMathTest::gridStep()
{
    QFETCH(double, range);
    QFETCH(int, height);
    QFETCH(double, step);
    const double got = ChartViewport::gridStep(range, height);
    QVERIFY2(std::abs(got - step) < step * 1e-9, qPrintable(QString::number(got, 'g', 17)));
}

void ChartMathTest::timeGridStep_data()
{
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("bars");
    QTest::newRow("spacing 7") << 7.0 << 12;
    QTest::newRow("spacing 40") << 40.0 << 2;
    QTest::newRow("spacing 1") << 1.0 << 90;
    QTest::newRow("never below one bar") << 200.0 << 1;
}

void ChartMathTest::timeGridStep()
{
    QFETCH(double, spacing);
    QFETCH(int, bars);
    QCOMPARE(ChartViewport::timeGridStep(spacing), bars);
}

void ChartMathTest::anchorIndex()
{
    // Integer division truncating toward zero, counted from the last visible bar.
    const qint64 bar = 3600000;
    QCOMPARE(ChartViewport::anchorIndex(10 * bar, 50, 10 * bar, bar), qint64(50));
    QCOMPARE(ChartViewport::anchorIndex(7 * bar, 50, 10 * bar, bar), qint64(47));
    QCOMPARE(ChartViewport::anchorIndex(10 * bar - 1, 50, 10 * bar, bar), qint64(50));
    QCOMPARE(ChartViewport::anchorIndex(12 * bar + 5, 50, 10 * bar, bar), qint64(52));
}

void ChartMathTest::farAnchors_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("lastTime");
    QTest::addColumn<qint64>("barMs");
    QTest::addColumn<qint64>("index");

    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    constexpr qint64 cap = qint64(1) << 52;
    const qint64 now = 1709600400000;
    // Counted as if the time lay about 140,000 years from the epoch, without overflow.
    QTest::newRow("the earliest time")
        << lowest << now << qint64(60000) << 50 + (-cap - now) / 60000;
    QTest::newRow("the latest time") << highest << now << qint64(60000) << 50 + (cap - now) / 60000;
    QTest::newRow("the latest time, one-ms bars") << highest << lowest << qint64(1) << 50 + 2 * cap;
    QTest::newRow("a far listed time")
        << qint64(9999999999999999) << now << qint64(900000) << 50 + (cap - now) / 900000;
    QTest::newRow("a year-9999 time") << qint64(253402300799999) << now << qint64(900000)
                                      << 50 + (253402300799999 - now) / 900000;
}

void ChartMathTest::farAnchors()
{
    QFETCH(qint64, time);
    QFETCH(qint64, lastTime);
    QFETCH(qint64, barMs);
    QFETCH(qint64, index);
    QCOMPARE(ChartViewport::anchorIndex(time, 50, lastTime, barMs), index);
}

void ChartMathTest::clipToReach_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPointF>("clippedA");
    QTest::addColumn<QPointF>("clippedB");

    // The plot of an 800 x 500 chart is 732 x 478 at the origin; the reach is 1000 around it.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("inside") << QPointF(10.3, 20.7) << QPointF(700.1, 400.9) << true
                            << QPointF(10.3, 20.7) << QPointF(700.1, 400.9);
    QTest::newRow("level line to far right") << QPointF(100, 200) << QPointF(1e14, 200) << true
                                             << QPointF(100, 200) << QPointF(1732, 200);
    QTest::newRow("upright line across the whole reach")
        << QPointF(300, -1e300) << QPointF(300, inf) << true << QPointF(300, -1000)
        << QPointF(300, 1478);
    QTest::newRow("diagonal from far outside") << QPointF(-3000, -3000) << QPointF(100, 100) << true
                                               << QPointF(-1000, -1000) << QPointF(100, 100);
    QTest::newRow("wholly outside")
        << QPointF(2000, 0) << QPointF(3000, 400) << false << QPointF() << QPointF();
    QTest::newRow("passing beside a corner")
        << QPointF(-1100, 1400) << QPointF(-900, 1600) << false << QPointF() << QPointF();
}

void ChartMathTest::clipToReach()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(bool, shown);
    QFETCH(QPointF, clippedA);
    QFETCH(QPointF, clippedB);
    const ChartViewport view(QSize(800, 500), false, false, 7, 100, 200);
    QCOMPARE(view.plotRect(), QRect(0, 0, 732, 478));
    const QPointF insideA = a;
    const QPointF insideB = b;
    QCOMPARE(view.clipToReach(&a, &b), shown);
    // Ends inside stay exactly where they were.
    if (view.paintBounds().contains(insideA))
        QCOMPARE(a, insideA);
    if (view.paintBounds().contains(insideB))
        QCOMPARE(b, insideB);
    if (!shown)
        return;
    // Within a thousandth of a pixel.
    const auto near = [](QPointF got, QPointF want) {
        return std::abs(got.x() - want.x()) < 1e-3 && std::abs(got.y() - want.y()) < 1e-3;
    };
    QVERIFY2(near(a, clippedA), qPrintable(QStringLiteral("%1,%2").arg(a.x()).arg(a.y())));
    QVERIFY2(near(b, clippedB), qPrintable(QStringLiteral("%1,%2").arg(b.x()).arg(b.y())));
    // Points are pulled in coordinate by coordinate, a missing number to the near edge.
    QCOMPARE(view.clampedToReach(QPointF(std::nan(""), 1e308)), QPointF(-1000, 1478));
}

void ChartMathTest::movingAverage_data()
{
    QTest::addColumn<QList<double>>("input");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("period");
    QTest::addColumn<QList<double>>("expected"); // NaN where no value

    const double n = std::nan("");
    QTest::newRow("simple 3") << QList<double>{1, 2, 3, 4, 5} << 0 << 3
                              << QList<double>{n, n, 2, 3, 4};
    QTest::newRow("simple period 1 is the close")
        << QList<double>{4, 5} << 0 << 1 << QList<double>{4, 5};
    QTest::newRow("period below 2 reads 1") << QList<double>{4, 5} << 0 << 0 << QList<double>{4, 5};
    QTest::newRow("fewer bars than the period")
        << QList<double>{1, 2} << 0 << 3 << QList<double>{n, n};
    // k = 0.5: seed mean(1,2,3) = 2, then 0.5*4 + 0.5*2 = 3, 0.5*10 + 0.5*3 = 6.5.
    QTest::newRow("exponential 3")
        << QList<double>{1, 2, 3, 4, 10} << 1 << 3 << QList<double>{n, n, 2, 3, 6.5};
    QTest::newRow("any other type is exponential")
        << QList<double>{1, 2, 3, 4, 10} << 7 << 3 << QList<double>{n, n, 2, 3, 6.5};
    QTest::newRow("empty") << QList<double>{} << 0 << 20 << QList<double>{};
}

void ChartMathTest::movingAverage()
{
    QFETCH(QList<double>, input);
    QFETCH(int, type);
    QFETCH(int, period);
    QFETCH(QList<double>, expected);
    const QList<double> got = computeMa(closes(input), type, period);
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (std::isnan(expected.at(i)))
            QVERIFY2(std::isnan(got.at(i)), qPrintable(QString::number(i)));
        else
            QCOMPARE(got.at(i), expected.at(i));
    }
}

void ChartMathTest::rsi_data()
{
    QTest::addColumn<QList<double>>("input");
    QTest::addColumn<int>("period");
    QTest::addColumn<QList<double>>("expected");

    const double n = std::nan("");
    // Changes +1, -1: gain 1, loss 1 over 2 -> 50; then +2: avgGain (0.5 + 2) / 2 = 1.25,
    // avgLoss 0.25 -> 100 - 100 / 6.
    QTest::newRow("period 2") << QList<double>{1, 2, 1, 3} << 2
                              << QList<double>{n, n, 50, 100 - 100.0 / 6};
    QTest::newRow("only gains is 100") << QList<double>{1, 2, 3} << 2 << QList<double>{n, n, 100};
    QTest::newRow("no change is 100") << QList<double>{2, 2, 2} << 2 << QList<double>{n, n, 100};
    QTest::newRow("only losses is 0") << QList<double>{3, 2, 1} << 2 << QList<double>{n, n, 0};
    QTest::newRow("as many bars as the period") << QList<double>{1, 2} << 2 << QList<double>{n, n};
}

void ChartMathTest::rsi()
{
    QFETCH(QList<double>, input);
    QFETCH(int, period);
    QFETCH(QList<double>, expected);
    const QList<double> got = computeRsi(closes(input), period);
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (std::isnan(expected.at(i)))
            QVERIFY2(std::isnan(got.at(i)), qPrintable(QString::number(i)));
        else
            QVERIFY2(std::abs(got.at(i) - expected.at(i)) < 1e-12,
                     qPrintable(QString::number(got.at(i), 'g', 17)));
    }

    // Period 14 on 14 candles has no value; on 15 exactly one.
    QCOMPARE(definedCount(computeRsi(flatSeries(14, 1), 14)), 0);
    QCOMPARE(definedCount(computeRsi(flatSeries(15, 1), 14)), 1);
    QCOMPARE(definedCount(computeMa(flatSeries(19, 1), 0, 20)), 0);
}

void ChartMathTest::cacheMatchesFullComputation()
{
    // Live prices rewrite the newest bar and append bars; a series grows past the period from
    // below it; then the series is replaced by a shorter one. After every step the cached lines
    // must equal the whole-series computation exactly.
    QRandomGenerator random(7);
    QList<Candle> candles;
    IndicatorCache cache;
    const qint64 barMs = 60000;
    qint64 t = 1700000000000;
    double price = 1.1;
    for (int step = 0; step < 400; ++step) {
        price += (random.bounded(200) - 100) * 1e-5;
        t += random.bounded(30000);
        const TickEffect effect = foldTick(candles, barMs, price, price + 2e-5, t);
        if (effect != TickEffect::Ignored)
            cache.invalidateFrom(candles.size() - 1);
        if (step % 3 != 0)
            continue; // a paint does not follow every price
        QVERIFY(sameValues(cache.ma(candles, 0, 5), computeMa(candles, 0, 5)));
        QVERIFY(sameValues(cache.ma(candles, 1, 8), computeMa(candles, 1, 8)));
        QVERIFY(sameValues(cache.rsi(candles, 14), computeRsi(candles, 14)));
    }
    QVERIFY(candles.size() > 20);

    candles = candles.mid(0, 10);
    cache.invalidateFrom(0);
    QVERIFY(sameValues(cache.ma(candles, 1, 8), computeMa(candles, 1, 8)));
    QVERIFY(sameValues(cache.rsi(candles, 14), computeRsi(candles, 14)));
    candles[3].close += 0.5;
    cache.invalidateFrom(3);
    QVERIFY(sameValues(cache.ma(candles, 0, 5), computeMa(candles, 0, 5)));
}

void ChartMathTest::ruler_data()
{
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    QTest::addColumn<int>("digits");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<QString>("percent");

    QTest::newRow("250 points up") << 1.10000 << 1.10250 << 5 << qint64(250) << u"0.23"_qs;
    QTest::newRow("down is negative") << 1.10250 << 1.10000 << 5 << qint64(-250) << u"-0.23"_qs;
    QTest::newRow("two digits") << 150.00 << 151.50 << 2 << qint64(150) << u"1.00"_qs;
}

void ChartMathTest::ruler()
{
    QFETCH(double, p1);
    QFETCH(double, p2);
    QFETCH(int, digits);
    QFETCH(qint64, points);
    QFETCH(QString, percent);

    // A plot 1000 pixels high over a price range chosen so that rows 200 and 700 read the two
    // prices; the higher price is on the upper row.
    ChartViewport view(QSize(868, 1022), false, false, 10.0, 99, 100);
    QCOMPARE(view.plotRect().height(), 1000);
    const double perPixel = std::abs(p2 - p1) / 500.0;
    const int startY = p2 > p1 ? 700 : 200;
    const int endY = p2 > p1 ? 200 : 700;
    const double max = p1 + startY * perPixel;
    view.setPriceRange({max - 1000 * perPixel, max});
    const QPoint start(view.plotRect().right() - 50, startY);
    const QPoint end(view.plotRect().right() - 10, endY);
    QVERIFY(std::abs(view.priceAtY(start.y()) - p1) < 1e-9);
    QVERIFY(std::abs(view.priceAtY(end.y()) - p2) < 1e-9);

    const RulerReading reading = measureRuler(view, start, end, digits);
    QCOMPARE(reading.bars, qint64(4));
    QCOMPARE(reading.points, points);
    QCOMPARE(QString::number(reading.percent, 'f', 2), percent);
}

void ChartMathTest::timeLabels_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("longForm");
    QTest::addColumn<qint64>("barMs");
    QTest::addColumn<QString>("label");

    const qint64 t = utc("2024-03-05T09:07:00.000Z");
    QTest::newRow("intraday short") << t << false << qint64(60000) << u"09:07"_qs;
    QTest::newRow("intraday long") << t << true << qint64(3600000) << u"05 Mar 09:07"_qs;
    QTest::newRow("daily") << t << false << qint64(86400000) << u"05 Mar 2024"_qs;
    QTest::newRow("weekly long") << t << true << qint64(604800000) << u"05 Mar 2024"_qs;
    QTest::newRow("leap day") << utc("2024-02-29T23:59:59.999Z") << true << qint64(60000)
                              << u"29 Feb 23:59"_qs;
    QTest::newRow("century") << utc("2000-03-01T00:00:00.000Z") << false << qint64(86400000)
                             << u"01 Mar 2000"_qs;
    QTest::newRow("before the epoch")
        << utc("1969-12-31T22:30:00.000Z") << true << qint64(60000) << u"31 Dec 22:30"_qs;
}

void ChartMathTest::timeLabels()
{
    QFETCH(qint64, time);
    QFETCH(bool, longForm);
    QFETCH(qint64, barMs);
    QFETCH(QString, label);
    QCOMPARE(timeLabel(time, longForm, barMs), label);
}

void ChartMathTest::parseCandles()
{
    const QByteArray json = R"([
        {"timestamp": "2024-03-05T09:00:00.000Z", "open": 1.1, "high": "1.2", "low": 1.0,
         "close": 1.15, "volume": 42.9},
        {"timestamp": "", "open": 1, "high": 1, "low": 1, "close": 1, "volume": 1},
        {"timestamp": "not a time", "open": 1, "high": 1, "low": 1, "close": 1, "volume": 1},
        {"open": 1, "high": 1, "low": 1, "close": 1, "volume": 1},
        {"timestamp": "1970-01-01T00:00:00.000Z", "open": 1, "high": 1, "low": 1, "close": 1},
        {"timestamp": "1969-12-31T23:00:00.000Z", "open": 1, "high": 1, "low": 1, "close": 1},
        {"timestamp": 1709629200000, "open": 1, "high": 1, "low": 1, "close": 1},
        {"timestamp": "2024-03-05T10:00:00", "open": "x", "high": 1.3, "low": 1.1,
         "close": 1.2, "volume": 1e12},
        {"timestamp": "2024-03-05T11:00:00.000+01:00", "open": 1, "high": 1, "low": 1,
         "close": 1, "volume": -3.7},
        "not an object"
    ])";
    const QList<Candle> candles = ::parseCandles(QJsonDocument::fromJson(json).array());
    QCOMPARE(candles.size(), 3);

    QCOMPARE(candles.at(0).time, utc("2024-03-05T09:00:00.000Z"));
    QCOMPARE(candles.at(0).high, 1.2);  // numeric strings are accepted
    QCOMPARE(candles.at(0).volume, 42); // truncated toward zero
    // Without a zone the stamp is UTC, whatever the local zone.
    QCOMPARE(candles.at(1).time, utc("2024-03-05T10:00:00.000Z"));
    QCOMPARE(candles.at(1).open, 0.0); // a string that does not parse reads 0
    QCOMPARE(candles.at(1).volume, std::numeric_limits<qint32>::max());
    QCOMPARE(candles.at(2).time, utc("2024-03-05T10:00:00.000Z"));
    QCOMPARE(candles.at(2).volume, -3);
}

void ChartMathTest::formingBar_data()
{
    QTest::addColumn<qint64>("barMs");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<QList<double>>("asks");
    QTest::addColumn<QList<qint64>>("barTimes");
    QTest::addColumn<QList<int>>("volumes");
    QTest::addColumn<QList<double>>("lastOhlc");

    const qint64 h = 3600000;
    const qint64 eleven = utc("2024-03-05T11:00:00.000Z");
    QTest::newRow("hour boundary splits two bars")
        << h << QList<qint64>{eleven - 1, eleven} << QList<double>{1.0, 2.0}
        << QList<double>{1.2, 2.2} << QList<qint64>{eleven - h, eleven} << QList<int>{1, 1}
        << QList<double>{2.1, 2.1, 2.1, 2.1};
    QTest::newRow("same bar folds high low close volume")
        << h << QList<qint64>{eleven + 10, eleven + 20, eleven + 30} << QList<double>{1.0, 1.4, 0.8}
        << QList<double>{1.0, 1.4, 0.8} << QList<qint64>{eleven} << QList<int>{3}
        << QList<double>{1.0, 1.4, 0.8, 0.8};
    QTest::newRow("older price changes nothing")
        << h << QList<qint64>{eleven + 10, eleven - 10} << QList<double>{1.0, 5.0}
        << QList<double>{1.0, 5.0} << QList<qint64>{eleven} << QList<int>{1}
        << QList<double>{1.0, 1.0, 1.0, 1.0};
    QTest::newRow("missing ask folds the bid alone")
        << h << QList<qint64>{eleven} << QList<double>{1.5} << QList<double>{0.0}
        << QList<qint64>{eleven} << QList<int>{1} << QList<double>{1.5, 1.5, 1.5, 1.5};
    QTest::newRow("no price at all is ignored")
        << h << QList<qint64>{eleven, eleven + 5} << QList<double>{1.5, 0.0}
        << QList<double>{1.5, 0.0} << QList<qint64>{eleven} << QList<int>{1}
        << QList<double>{1.5, 1.5, 1.5, 1.5};
    // 1970-01-01 was a Thursday: weekly bars start on Thursdays 00:00 UTC.
    QTest::newRow("weekly bars start on Thursday")
        << qint64(604800000) << QList<qint64>{utc("2024-03-05T11:00:00.000Z")} << QList<double>{1.0}
        << QList<double>{1.0} << QList<qint64>{utc("2024-02-29T00:00:00.000Z")} << QList<int>{1}
        << QList<double>{1.0, 1.0, 1.0, 1.0};
}

void ChartMathTest::formingBar()
{
    QFETCH(qint64, barMs);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    QFETCH(QList<qint64>, barTimes);
    QFETCH(QList<int>, volumes);
    QFETCH(QList<double>, lastOhlc);

    QList<Candle> candles;
    for (qsizetype i = 0; i < times.size(); ++i)
        foldTick(candles, barMs, bids.at(i), asks.at(i), times.at(i));
    QCOMPARE(candles.size(), barTimes.size());
    for (qsizetype i = 0; i < candles.size(); ++i) {
        QCOMPARE(candles.at(i).time, barTimes.at(i));
        QCOMPARE(candles.at(i).volume, volumes.at(i));
    }
    const Candle &last = candles.last();
    QCOMPARE(QList<double>({last.open, last.high, last.low, last.close}), lastOhlc);
}

void ChartMathTest::timeframes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("1m") << u"1m"_qs << u"M1"_qs << qint64(60000);
    QTest::newRow("15m") << u"15m"_qs << u"M15"_qs << qint64(900000);
    QTest::newRow("4h") << u"4h"_qs << u"H4"_qs << qint64(14400000);
    QTest::newRow("1w") << u"1w"_qs << u"W1"_qs << qint64(604800000);
    QTest::newRow("1mn") << u"1mn"_qs << u"MN"_qs << qint64(2592000000);
    QTest::newRow("unknown 2h") << u"2h"_qs << u"2H"_qs << qint64(900000);
    QTest::newRow("case-sensitive") << u"1H"_qs << u"1H"_qs << qint64(900000);
}

void ChartMathTest::timeframes()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(qint64, ms);
    QCOMPARE(labelForTimeframe(code), label);
    QCOMPARE(msForTimeframe(code), ms);
    QCOMPARE(isTimeframe(code), timeframeCodes().contains(code));
    QVERIFY(isTimeframe(defaultTimeframe()));
    QCOMPARE(timeframeCodes(), QStringList({u"1m"_qs, u"5m"_qs, u"15m"_qs, u"1h"_qs, u"4h"_qs,
                                            u"1d"_qs, u"1w"_qs, u"1mn"_qs}));
}

QTEST_GUILESS_MAIN(ChartMathTest)
#include "test_chartmath.moc"
