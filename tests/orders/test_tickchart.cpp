#include "orders/tickchartwidget.h"

#include "testenv.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

constexpr int chartWidth = 300;
constexpr int chartHeight = 200;

struct Quote
{
    double bid;
    double ask;
};

QImage render(const QList<Quote> &quotes, int digits = -1)
{
    TickChartWidget chart;
    chart.resize(chartWidth, chartHeight);
    if (digits >= 0)
        chart.setDigits(digits);
    for (const Quote &quote : quotes)
        chart.appendQuote(quote.bid, quote.ask);
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The price scale of the widget for the given extremes of both series, with its arithmetic,
// so that truncated rows agree to the pixel.
struct Scale
{
    double lo;
    double hi;

    Scale(double low, double high)
    {
        const double pad = (high - low) * 0.1 + 1e-9;
        lo = low - pad;
        hi = high + pad;
    }
    int row(double price) const
    {
        return static_cast<int>(6 + (hi - price) / (hi - lo) * (chartHeight - 26));
    }
    int gridRow(int i) const { return row(lo + i * (hi - lo) * 0.25); }
};

constexpr int plotRight = chartWidth - 52 - 1;

// The text area of the axis label at a grid row.
QImage labelAt(const QImage &image, int row)
{
    return image.copy(plotRight + 2, row - 7, 48, 14);
}

} // namespace

class TestTickChart final : public QObject
{
    Q_OBJECT

private slots:
    void blankWithoutAUsableRange_data();
    void blankWithoutAUsableRange();
    void gridAndTags();
    void hugeQuoteKeepsTheGridInside();
    void bidTagCoversAskTag();
    void flatSeriesLabelsAgree();
    void labelsFollowDigits();
    void seriesHandling();
};

void TestTickChart::blankWithoutAUsableRange_data()
{
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<QList<double>>("asks");
    QTest::newRow("no quote") << QList<double>{} << QList<double>{};
    QTest::newRow("one quote") << QList<double>{1.1} << QList<double>{1.2};
    QTest::newRow("range overflows") << QList<double>{-1.7e308, 1.7e308} << QList<double>{1.0, 1.0};
}

void TestTickChart::blankWithoutAUsableRange()
{
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    QList<Quote> list;
    for (qsizetype i = 0; i < bids.size(); ++i)
        list.append({bids.at(i), asks.at(i)});
    const QImage image = render(list);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::white));
}

void TestTickChart::gridAndTags()
{
    const QImage image = render({{1.0, 1.1}, {1.2, 1.3}});
    const Scale scale(1.0, 1.3);

    // Grid rows at the quarter steps of the padded range; column 2 is clear of both series.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(QColor(image.pixel(2, scale.gridRow(i))), QColor(0xe6, 0xe6, 0xe6));

    // Tags right of the plot, at the rows of the last ask and the last bid; their corners hold
    // no text.
    const int askRow = scale.row(1.3);
    const int bidRow = scale.row(1.2);
    QCOMPARE(QColor(image.pixel(plotRight + 2, askRow - 7)), QColor(0xdd, 0x33, 0x33));
    QCOMPARE(QColor(image.pixel(plotRight + 49, askRow + 6)), QColor(0xdd, 0x33, 0x33));
    QCOMPARE(QColor(image.pixel(plotRight + 2, bidRow - 7)), QColor(0x33, 0x66, 0xcc));
    QCOMPARE(QColor(image.pixel(plotRight + 49, bidRow + 6)), QColor(0x33, 0x66, 0xcc));
    // Above the ask tag the axis stays white.
    QCOMPARE(QColor(image.pixel(plotRight + 2, askRow - 10)), QColor(Qt::white));

    // The bid line ends at the right edge of the plot on the last bid's row.
    const QColor end(image.pixel(plotRight - 1, bidRow));
    QVERIFY2(end.blue() > end.red(), qPrintable(end.name()));
}

void TestTickChart::hugeQuoteKeepsTheGridInside()
{
    // The range is finite, but four times it is not: every grid price must still lie on the
    // scale (the sanitizer build fails on an out-of-range row cast).
    const QImage image = render({{1e308, 0}, {1e308, 0}});
    const Scale scale(0, 1e308);
    QCOMPARE(QColor(image.pixel(2, scale.row(scale.lo))), QColor(0xe6, 0xe6, 0xe6));
    QCOMPARE(QColor(image.pixel(2, scale.row(scale.hi))), QColor(0xe6, 0xe6, 0xe6));
}

void TestTickChart::bidTagCoversAskTag()
{
    // A wide history makes the final spread far smaller than a tag.
    const QImage image = render({{0.9, 0.9001}, {1.0, 1.0001}});
    const Scale scale(0.9, 1.0001);
    const int bidRow = scale.row(1.0);
    const int askRow = scale.row(1.0001);
    QVERIFY(bidRow - askRow < 16);
    QCOMPARE(QColor(image.pixel(plotRight + 2, bidRow - 7)), QColor(0x33, 0x66, 0xcc));
    QCOMPARE(QColor(image.pixel(plotRight + 49, askRow + 6)), QColor(0x33, 0x66, 0xcc));
}

void TestTickChart::flatSeriesLabelsAgree()
{
    // Two identical quotes: the range is only the tiny padding, so the labels all read the same
    // price. Rows 1 and 3 are clear of the tags in the middle.
    const Scale flat(1.2345, 1.2345);
    const QImage image = render({{1.2345, 1.2345}, {1.2345, 1.2345}}, 4);
    const QImage lower = labelAt(image, flat.gridRow(1));
    QCOMPARE(lower, labelAt(image, flat.gridRow(3)));
    QVERIFY(lower != labelAt(render({}, 4), flat.gridRow(1)));

    const Scale wide(1.0, 1.3);
    const QImage spread = render({{1.0, 1.1}, {1.2, 1.3}}, 4);
    QVERIFY(labelAt(spread, wide.gridRow(1)) != labelAt(spread, wide.gridRow(3)));
}

void TestTickChart::labelsFollowDigits()
{
    TickChartWidget chart;
    QCOMPARE(chart.digits(), 2);
    const QList<Quote> quotes{{1.0, 1.1}, {1.2, 1.3}};
    const int bottom = Scale(1.0, 1.3).gridRow(0);
    const QImage byDefault = render(quotes);
    QCOMPARE(labelAt(byDefault, bottom), labelAt(render(quotes, 2), bottom));
    QVERIFY(labelAt(byDefault, bottom) != labelAt(render(quotes, 5), bottom));
}

void TestTickChart::seriesHandling()
{
    TickChartWidget chart;
    chart.appendQuote(1.0, 1.1);
    chart.appendQuote(0, 0); // an unparsable quote still counts
    chart.appendQuote(1.2, 1.3);
    QCOMPARE(chart.count(), 3);
    chart.dropOldest();
    QCOMPARE(chart.bids(), (QList<double>{0, 1.2}));
    QCOMPARE(chart.asks(), (QList<double>{0, 1.3}));
    chart.clearSeries();
    QCOMPARE(chart.count(), 0);
    QVERIFY(chart.asks().isEmpty());
}

int main(int argc, char **argv)
{
    TestEnv env;
    QApplication app(argc, argv);
    TestTickChart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tickchart.moc"
