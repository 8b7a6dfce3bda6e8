// What a chart shows of prices that are not live: the line that says so, on a row of its own
// that never covers the header, the hovered bar's prices or the averages' legend, and the bid
// and ask lines and tags dimmed.

#include "chart/chartwidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace {

QList<Candle> candles(int count)
{
    QList<Candle> out;
    qint64 time = 1709600400000 - count * 900000;
    double price = 1.1;
    for (int i = 0; i < count; ++i) {
        const double next = price + 0.0004 * ((i % 3 == 2) ? -1 : 1);
        out.append(Candle{time, price, std::max(price, next) + 0.0002,
                          std::min(price, next) - 0.0002, next, 100 + i % 50});
        price = next;
        time += 900000;
    }
    return out;
}

QImage render(ChartWidget &chart)
{
    QImage image(chart.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    chart.paintChart(painter);
    return image;
}

// The rows where two renderings differ; empty when they are the same.
QList<int> changedRows(const QImage &a, const QImage &b)
{
    QList<int> rows;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

int pixelsOf(const QImage &image, const QRect &box, const QColor &colour)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

} // namespace

class TestChartStale final : public QObject
{
    Q_OBJECT

private slots:
    void noticeHasARowOfItsOwn_data();
    void noticeHasARowOfItsOwn();
    void pricesNotLiveAreDimmed();
};

void TestChartStale::noticeHasARowOfItsOwn_data()
{
    QTest::addColumn<bool>("pointerOverPlot"); // the hovered bar's prices take the header's place
    QTest::addColumn<bool>("legend");
    QTest::addColumn<int>("rowsAbove"); // text rows of the chart above the notice's

    QTest::newRow("header") << false << false << 1;
    QTest::newRow("hovered bar's prices") << true << false << 1;
    QTest::newRow("header and averages' legend") << false << true << 2;
}

void TestChartStale::noticeHasARowOfItsOwn()
{
    QFETCH(bool, pointerOverPlot);
    QFETCH(bool, legend);
    QFETCH(int, rowsAbove);

    ChartWidget chart;
    chart.resize(640, 400);
    chart.setCandles(candles(120));
    chart.setHeader(u"EURUSD"_qs, u"M15"_qs, u"Euro vs US Dollar"_qs);
    if (legend)
        chart.setMovingAverages({MovingAverage{0, 20, Qt::yellow}});
    const QRect plot = chart.viewport().plotRect();
    if (pointerOverPlot) {
        const QPointF at = plot.center();
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &move);
    }
    const QImage fresh = render(chart);

    chart.setPriceAge(64);
    QCOMPARE(chart.staleNotice(), u"No prices for 64 s"_qs);
    QCOMPARE(chart.accessibleDescription(), u"No prices for 64 s"_qs);
    const QList<int> rows = changedRows(fresh, render(chart));
    QVERIFY(!rows.isEmpty());
    // Each row of text above takes 15 pixels from a header baseline 13 under the plot's top,
    // with its descent; the notice starts below all of them.
    const int firstFree = plot.top() + 13 + 15 * (rowsAbove - 1) + 4;
    QVERIFY2(rows.first() > firstFree,
             qPrintable(u"the notice reaches row %1, text above ends at %2"_qs.arg(rows.first())
                            .arg(firstFree)));
    QVERIFY(rows.last() < plot.top() + 13 + 15 * (rowsAbove + 1));

    chart.setPriceAge(0);
    QCOMPARE(chart.staleNotice(), QString());
    QCOMPARE(render(chart), fresh);
}

void TestChartStale::pricesNotLiveAreDimmed()
{
    ChartWidget chart;
    chart.resize(640, 400);
    chart.setCandles(candles(120));
    chart.setHeader(u"EURUSD"_qs, u"M15"_qs, QString());
    const double last = chart.candles().last().close;
    chart.applyTick(last, last + 0.0003, chart.candles().last().time);
    const QRect plot = chart.viewport().plotRect();
    const int bidRow = static_cast<int>(chart.viewport().yForPrice(last));
    // Inside the bid's tag on the price axis, at its row.
    const QRect tag(plot.right() + 2, bidRow - 6, 40, 12);
    const QColor bidBlue(0x3b, 0xa7, 0xff);
    const QColor muted(0x8a, 0x8a, 0x8a);

    const QImage live = render(chart);
    QVERIFY(pixelsOf(live, tag, bidBlue) > 100);
    QCOMPARE(pixelsOf(live, tag, muted), 0);

    // The moment the feed is down, before a whole second has passed.
    chart.setPricesLive(false);
    QCOMPARE(chart.staleNotice(), u"No live prices"_qs);
    const QImage stale = render(chart);
    QCOMPARE(pixelsOf(stale, tag, bidBlue), 0);
    QVERIFY(pixelsOf(stale, tag, muted) > 100);
    chart.setPriceAge(3);
    QCOMPARE(chart.staleNotice(), u"No prices for 3 s"_qs);

    chart.setPriceAge(0);
    chart.setPricesLive(true);
    QCOMPARE(render(chart), live);
    QCOMPARE(chart.accessibleDescription(), QString());
}

QTEST_MAIN(TestChartStale)
#include "test_chartstale.moc"
