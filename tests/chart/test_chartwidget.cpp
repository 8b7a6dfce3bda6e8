// ChartWidget state rules and what it paints on an offscreen image, and the ChartWindow rules
// that need no server (timeframe switching, title, live prices).

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "testenv.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QList<Candle> rising(int count, double start = 1.1, qint64 barMs = 900000)
{
    QList<Candle> candles;
    qint64 time = 1709600400000 - count * barMs;
    double price = start;
    for (int i = 0; i < count; ++i) {
        const double next = price + 0.0004 * ((i % 3 == 2) ? -1 : 1);
        candles.append(Candle{time, price, std::max(price, next) + 0.0002,
                              std::min(price, next) - 0.0002, next, 100 + i % 50});
        price = next;
        time += barMs;
    }
    return candles;
}

QImage render(ChartWidget &chart)
{
    QImage image(chart.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    chart.paintChart(painter);
    return image;
}

int pixelsOfColour(const QImage &image, int y, int left, int right, const QColor &colour)
{
    int count = 0;
    for (int x = left; x <= right; ++x)
        count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// The first and last rows of a band of columns that hold ink of roughly this colour.
QPair<int, int> inkRows(const QImage &image, const QRect &band, const QColor &colour)
{
    int top = -1;
    int bottom = -1;
    for (int y = std::max(band.top(), 0); y <= std::min(band.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(band.left(), 0); x <= std::min(band.right(), image.width() - 1);
             ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 60 &&
                std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

void moveMouse(QWidget &widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

void pressMouse(QWidget &widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
                      button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

void releaseMouse(QWidget &widget, QPoint pos)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

void drag(QWidget &widget, QPoint from, QPoint to)
{
    pressMouse(widget, from);
    moveMouse(widget, to);
    releaseMouse(widget, to);
}

// Sends a key and tells whether the widget took it.
bool pressKey(QWidget &widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

ChartWidget::Drawing horizontalLine(const QString &id, double price)
{
    ChartWidget::Drawing line;
    line.id = id;
    line.toolType = u"hline"_qs;
    line.points = {DrawingPoint{1, price}};
    line.color = Qt::yellow;
    return line;
}

const QColor bidBlue(0x3b, 0xa7, 0xff);
const QColor askRed(0xff, 0x4a, 0x4a);

// Where a drawing's anchor lies on the chart: a time some bars from the newest one, a price at
// a share of the price range (0 its bottom, 1 its top) or a literal price.
struct FarAnchor
{
    double bars = 0;    // bars after the newest one
    double share = 0.5; // of the price range, unless price is set
    double price = std::nan("");
    qint64 time = 0; // when set, the time as the server listed it, instead of bars
};

} // namespace

Q_DECLARE_METATYPE(FarAnchor)

class ChartWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newWidget();
    void setters();
    void autoScrollRules();
    void liveBarsFollowTheView();
    void hoverAndCrosshair();
    void drawingTools_data();
    void drawingTools();
    void selectAndDelete();
    void hitRules_data();
    void hitRules();
    void panning();
    void levelDrag_data();
    void levelDrag();
    void levelTagsStackAndProfitShows();
    void rulerAndKeys();

    void paintsWaitingForData();
    void paintsBackgroundAndSeries();
    void priceLinesAtTheirRows();
    void priceLineOutsideRangeNotDrawn();
    void unsavedDrawingIsFaint();
    void farDrawingsPaintClamped_data();
    void farDrawingsPaintClamped();
    void thinCandlesHaveNoBody();
    void labelPlacement_data();
    void labelPlacement();
    void renderToPng();

    void windowTimeframes();
    void windowLivePrices();
    void windowOneSidedQuotes_data();
    void windowOneSidedQuotes();
    void windowTrades();

private:
    std::unique_ptr<TestEnv> m_env;
};

void ChartWidgetTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void ChartWidgetTest::newWidget()
{
    ChartWidget chart;
    QVERIFY(chart.autoScroll());
    QCOMPARE(chart.barSpacing(), 7.0);
    QCOMPARE(chart.rightIndex(), 0.0);
    QCOMPARE(chart.barMs(), qint64(900000));
    QCOMPARE(chart.digits(), 5);
    QVERIFY(chart.chartType() == ChartType::Candlesticks);
    QCOMPARE(chart.mousePos(), QPoint(-1, -1));
    QCOMPARE(chart.minimumSize(), QSize(240, 160));
    QVERIFY(chart.hasMouseTracking());
    QCOMPARE(chart.colors().bg, QColor(u"#000000"_qs));
    QCOMPARE(chart.colors().vol, QColor(u"#2f6b3f"_qs));
}

void ChartWidgetTest::setters()
{
    ChartWidget chart;
    chart.setRsi(true, 1);
    QVERIFY(chart.rsiEnabled());
    QCOMPARE(chart.rsiPeriod(), 2);

    chart.setCandles(rising(30));
    QCOMPARE(chart.rightIndex(), 29.0);
    chart.applyTick(1.2, 1.2002, 1709600400000 + 5);
    QVERIFY(chart.bid() > 0);

    // Clearing an already empty series still drops the live prices and follows again.
    ChartWidget empty;
    empty.applyTick(0, 0, 1709600400000);
    QVERIFY(empty.candles().isEmpty()); // a price of 0 starts no bar
    empty.setAutoScroll(false);
    QSignalSpy autoScroll(&empty, &ChartWidget::autoScrollChanged);
    empty.clearCandles();
    QCOMPARE(empty.bid(), 0.0);
    QCOMPARE(empty.ask(), 0.0);
    QVERIFY(empty.autoScroll());
    QCOMPARE(autoScroll.count(), 1);

    ChartWidget::Drawing selected;
    selected.id = u"d1"_qs;
    selected.toolType = u"hline"_qs;
    selected.points = {DrawingPoint{1, 1.1}};
    selected.selected = true;
    ChartWidget::Drawing local = selected;
    local.id.clear();
    QSignalSpy deleted(&chart, &ChartWidget::drawingDeleted);
    chart.setDrawings({local, selected});
    chart.deleteSelected(); // the first selected one, without an id: removed locally only
    QCOMPARE(chart.drawings().size(), 1);
    QCOMPARE(deleted.count(), 0);
    chart.deleteSelected();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().first().toString(), u"d1"_qs);
    chart.deleteSelected(); // nothing selected: nothing happens
    QCOMPARE(deleted.count(), 1);

    QCOMPARE(ChartWidget::maLegend(MovingAverage{0, 20, Qt::red}), u"SMA(20)"_qs);
    QCOMPARE(ChartWidget::maLegend(MovingAverage{1, 50, Qt::red}), u"EMA(50)"_qs);
}

void ChartWidgetTest::autoScrollRules()
{
    ChartWidget chart;
    QSignalSpy changed(&chart, &ChartWidget::autoScrollChanged);
    chart.setCandles(rising(50));
    QCOMPARE(changed.count(), 0); // already on

    chart.setAutoScroll(false);
    chart.setAutoScroll(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toBool(), false);

    chart.setCandles(rising(60)); // a new series always follows
    QVERIFY(chart.autoScroll());
    QCOMPARE(chart.rightIndex(), 59.0);
    QCOMPARE(changed.count(), 2);

    chart.setAutoScroll(false);
    chart.scrollToEnd();
    QVERIFY(chart.autoScroll());
    QCOMPARE(changed.count(), 4);

    // Zooming leaves the right anchor bar alone.
    chart.zoomIn();
    QCOMPARE(chart.rightIndex(), 59.0);
    QCOMPARE(chart.barSpacing(), 7.0 * 1.2);
}

void ChartWidgetTest::liveBarsFollowTheView()
{
    ChartWidget chart;
    chart.setBarMs(3600000);
    const qint64 eleven = 1709636400000; // 2024-03-05T11:00:00Z
    chart.setCandles({Candle{eleven - 3600000, 1, 1, 1, 1, 10}});

    chart.applyTick(1.0, 1.2, eleven - 1); // 10:59:59.999 folds into the 10:00 bar
    QCOMPARE(chart.candles().size(), 1);
    QCOMPARE(chart.candles().last().volume, 11);
    QCOMPARE(chart.candles().last().high, 1.1);

    chart.applyTick(2.0, 2.2, eleven); // 11:00 starts the next bar
    QCOMPARE(chart.candles().size(), 2);
    QCOMPARE(chart.candles().last().time, eleven);
    QCOMPARE(chart.candles().last().volume, 1);
    QCOMPARE(chart.rightIndex(), 1.0);

    chart.setAutoScroll(false);
    chart.applyTick(2.0, 2.2, eleven + 3600000);
    QCOMPARE(chart.candles().size(), 3);
    QCOMPARE(chart.rightIndex(), 1.0); // scrolled back: the view stays

    const QList<Candle> before = chart.candles();
    chart.applyTick(9.0, 9.0, eleven - 7200000); // older than the newest bar
    QCOMPARE(chart.candles().last().close, before.last().close);
    QCOMPARE(chart.bid(), 9.0);
}

void ChartWidgetTest::hoverAndCrosshair()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setDigits(4);
    chart.setCandles(rising(200));
    QSignalSpy crosshair(&chart, &ChartWidget::crosshairMoved);

    const QRect plot = chart.viewport().plotRect();
    moveMouse(chart, QPoint(plot.right(), plot.center().y()));
    QCOMPARE(crosshair.count(), 1);
    const Candle newest = chart.candles().last();
    QCOMPARE(crosshair.last().first().toString(),
             u"O: %1  H: %2  L: %3  C: %4  V: %5"_qs
                 .arg(QString::number(newest.open, 'f', 4), QString::number(newest.high, 'f', 4),
                      QString::number(newest.low, 'f', 4), QString::number(newest.close, 'f', 4))
                 .arg(newest.volume));
    qint64 time = 0;
    double open = 0, high = 0, low = 0, close = 0;
    int volume = 0;
    QVERIFY(chart.hoveredCandle(&time, &open, &high, &low, &close, &volume));
    QCOMPARE(time, newest.time);

    moveMouse(chart, QPoint(plot.right() + 10, plot.center().y())); // over the price axis
    QCOMPARE(crosshair.count(), 1);
    QVERIFY(!chart.hoveredCandle(&time, &open, &high, &low, &close, &volume));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    QCOMPARE(crosshair.last().first().toString(), QString());
    QCOMPARE(chart.mousePos(), QPoint(-1, -1));
}

void ChartWidgetTest::drawingTools_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("candles");
    QTest::addColumn<QList<QPoint>>("presses"); // offsets from the plot's top right corner
    QTest::addColumn<int>("points");            // of the created drawing, 0 for none
    QTest::addColumn<QList<int>>("bars");       // bar of each anchor

    QTest::newRow("hline, one press")
        << u"hline"_qs << 100 << QList<QPoint>{{-70, 100}} << 1 << QList<int>{89};
    QTest::newRow("vline, one press")
        << u"vline"_qs << 100 << QList<QPoint>{{-7, 50}} << 1 << QList<int>{98};
    QTest::newRow("trendline, two presses")
        << u"trendline"_qs << 100 << QList<QPoint>{{-140, 200}, {-14, 60}} << 2
        << QList<int>{79, 97};
    QTest::newRow("rectangle") << u"rectangle"_qs << 100 << QList<QPoint>{{-70, 200}, {-35, 60}}
                               << 2 << QList<int>{89, 94};
    QTest::newRow("fibonacci") << u"fibonacci"_qs << 100 << QList<QPoint>{{-70, 200}, {-35, 60}}
                               << 2 << QList<int>{89, 94};
    // Left of the oldest bar anchors on the oldest one.
    QTest::newRow("left of the series clamps to the oldest bar")
        << u"hline"_qs << 10 << QList<QPoint>{{-600, 100}} << 1 << QList<int>{0};
    QTest::newRow("one of two presses places nothing yet")
        << u"trendline"_qs << 100 << QList<QPoint>{{-70, 100}} << 0 << QList<int>{};
    QTest::newRow("empty series places nothing")
        << u"hline"_qs << 0 << QList<QPoint>{{-70, 100}} << 0 << QList<int>{};
    QTest::newRow("press on the price axis places nothing")
        << u"hline"_qs << 100 << QList<QPoint>{{20, 100}} << 0 << QList<int>{};
}

void ChartWidgetTest::drawingTools()
{
    QFETCH(QString, tool);
    QFETCH(int, candles);
    QFETCH(QList<QPoint>, presses);
    QFETCH(int, points);
    QFETCH(QList<int>, bars);

    ChartWidget chart;
    chart.resize(800, 500);
    if (candles > 0)
        chart.setCandles(rising(candles));
    chart.setTool(tool);
    QSignalSpy created(&chart, &ChartWidget::drawingCreated);
    QSignalSpy finished(&chart, &ChartWidget::toolFinished);
    const ChartViewport view = chart.viewport();
    const QPoint corner = view.plotRect().topRight();
    for (const QPoint &offset : presses) {
        pressMouse(chart, corner + offset);
        releaseMouse(chart, corner + offset);
    }
    if (points == 0) {
        QCOMPARE(created.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(chart.tool().name(), tool);
        QVERIFY(chart.drawings().isEmpty());
        return;
    }
    QCOMPARE(created.count(), 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(chart.tool() == DrawingTool::NoTool);
    const auto drawing = created.first().first().value<ChartWidget::Drawing>();
    QVERIFY(drawing.id.isEmpty());
    QCOMPARE(drawing.toolType.name(), tool);
    QCOMPARE(drawing.color, QColor(u"#e0e0e0"_qs));
    QVERIFY(!drawing.selected);
    QCOMPARE(drawing.points.size(), qsizetype(points));
    for (qsizetype i = 0; i < drawing.points.size(); ++i) {
        QCOMPARE(drawing.points.at(i).time, chart.candles().at(bars.at(i)).time);
        QCOMPARE(drawing.points.at(i).price, view.priceAtY((corner + presses.at(i)).y()));
    }
    QCOMPARE(chart.drawings().size(), 1);
}

void ChartWidgetTest::selectAndDelete()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(100));
    ChartViewport view = chart.viewport();
    const double price = (view.prices().min + view.prices().max) / 2;
    const double y = view.yForPrice(price);
    // Two lines at one price: the one added last is on top and is picked.
    chart.setDrawings({horizontalLine(u"a"_qs, price), horizontalLine(u"b"_qs, price)});
    const int x = view.plotRect().center().x();
    const int within = static_cast<int>(std::floor(y + 6));
    pressMouse(chart, QPoint(x, within));
    releaseMouse(chart, QPoint(x, within));
    QVERIFY(!chart.drawings().at(0).selected);
    QVERIFY(chart.drawings().at(1).selected);

    // Farther than 6 pixels: everything is deselected and the press pans.
    QSignalSpy autoScroll(&chart, &ChartWidget::autoScrollChanged);
    const int beyond = static_cast<int>(std::ceil(y + 6.01));
    drag(chart, QPoint(x, beyond), QPoint(x + 70, beyond));
    QVERIFY(!chart.drawings().at(0).selected && !chart.drawings().at(1).selected);
    QCOMPARE(chart.rightIndex(), 89.0);
    QCOMPARE(autoScroll.count(), 1);

    // A trend line with both anchors on one bar and price has no length and is never hit.
    ChartWidget::Drawing dot;
    dot.toolType = u"trendline"_qs;
    const Candle newest = chart.candles().last();
    dot.points = {DrawingPoint{newest.time, newest.close}, DrawingPoint{newest.time, newest.close}};
    chart.setDrawings({dot});
    chart.scrollToEnd();
    view = chart.viewport();
    const QPoint onIt(static_cast<int>(view.xForIndex(99)),
                      static_cast<int>(view.yForPrice(newest.close)));
    pressMouse(chart, onIt);
    releaseMouse(chart, onIt);
    QVERIFY(!chart.drawings().first().selected);

    // Delete and Backspace remove the selected drawing; with none selected nothing happens.
    QSignalSpy deleted(&chart, &ChartWidget::drawingDeleted);
    ChartWidget::Drawing stored = horizontalLine(u"s1"_qs, price);
    stored.selected = true;
    chart.setDrawings({stored});
    QVERIFY(pressKey(chart, Qt::Key_Delete));
    QCOMPARE(deleted.count(), 1);
    QVERIFY(chart.drawings().isEmpty());
    chart.setDrawings({horizontalLine(u"s2"_qs, price)});
    pressKey(chart, Qt::Key_Backspace);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(chart.drawings().size(), 1);
}

void ChartWidgetTest::hitRules_data()
{
    // Anchors and the press as (bar index, fraction of the price range), the press moved by a
    // pixel offset from there.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<QPointF>>("anchors");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<int>("levels"); // the Fibonacci levels shown, a bit per ratio

    const QList<QPointF> one{{60, 0.5}};
    QTest::newRow("hline: on it, far from its anchor")
        << u"hline"_qs << one << QPointF(10, 0.5) << QPoint(0, 0) << true << 127;
    QTest::newRow("hline: 5 px above")
        << u"hline"_qs << one << QPointF(10, 0.5) << QPoint(0, -5) << true << 127;
    QTest::newRow("hline: 8 px below")
        << u"hline"_qs << one << QPointF(10, 0.5) << QPoint(0, 8) << false << 127;
    QTest::newRow("vline: on it, far from its anchor")
        << u"vline"_qs << one << QPointF(60, 0.95) << QPoint(0, 0) << true << 127;
    QTest::newRow("vline: 5 px right")
        << u"vline"_qs << one << QPointF(60, 0.1) << QPoint(5, 0) << true << 127;
    QTest::newRow("vline: 8 px left")
        << u"vline"_qs << one << QPointF(60, 0.5) << QPoint(-8, 0) << false << 127;

    const QList<QPointF> flat{{40, 0.4}, {80, 0.4}};
    QTest::newRow("trendline: 5 px off its middle")
        << u"trendline"_qs << flat << QPointF(60, 0.4) << QPoint(0, 5) << true << 127;
    QTest::newRow("trendline: 8 px off its middle")
        << u"trendline"_qs << flat << QPointF(60, 0.4) << QPoint(0, -8) << false << 127;
    QTest::newRow("trendline: 8 px past its end")
        << u"trendline"_qs << flat << QPointF(80, 0.4) << QPoint(8, 0) << false << 127;
    QTest::newRow("trendline: sloped, on it")
        << u"trendline"_qs << QList<QPointF>{{40, 0.2}, {80, 0.8}} << QPointF(60, 0.5)
        << QPoint(0, 0) << true << 127;
    QTest::newRow("trendline: no length") << u"trendline"_qs << QList<QPointF>{{50, 0.5}, {50, 0.5}}
                                          << QPointF(50, 0.5) << QPoint(0, 0) << false << 127;

    const QList<QPointF> box{{40, 0.3}, {80, 0.7}};
    QTest::newRow("rectangle: on its top edge")
        << u"rectangle"_qs << box << QPointF(60, 0.7) << QPoint(0, 0) << true << 127;
    QTest::newRow("rectangle: 5 px inside its left edge")
        << u"rectangle"_qs << box << QPointF(40, 0.5) << QPoint(5, 0) << true << 127;
    QTest::newRow("rectangle: 5 px outside its right edge")
        << u"rectangle"_qs << box << QPointF(80, 0.5) << QPoint(5, 0) << true << 127;
    QTest::newRow("rectangle: 8 px below its bottom edge")
        << u"rectangle"_qs << box << QPointF(60, 0.3) << QPoint(0, 8) << false << 127;
    QTest::newRow("rectangle: deep inside")
        << u"rectangle"_qs << box << QPointF(60, 0.5) << QPoint(0, 0) << false << 127;
    QTest::newRow("rectangle: in line with an edge, past the corner")
        << u"rectangle"_qs << box << QPointF(80, 0.7) << QPoint(10, 0) << false << 127;
    QTest::newRow("rectangle: inside one too small to have an inside")
        << u"rectangle"_qs << QList<QPointF>{{60, 0.5}, {61, 0.505}} << QPointF(60, 0.5)
        << QPoint(3, 0) << true << 127;

    // Levels at 0, 23.6, 38.2, 50, 61.8, 78.6 and 100 % of the way from the first anchor.
    const QList<QPointF> fib{{40, 0.2}, {80, 0.8}};
    QTest::newRow("fibonacci: on the 61.8 level")
        << u"fibonacci"_qs << fib << QPointF(60, 0.2 + 0.6 * 0.618) << QPoint(0, 0) << true << 127;
    QTest::newRow("fibonacci: 5 px off the 0 level at its left end")
        << u"fibonacci"_qs << fib << QPointF(40, 0.2) << QPoint(0, 5) << true << 127;
    QTest::newRow("fibonacci: between the 38.2 and 50 levels")
        << u"fibonacci"_qs << fib << QPointF(60, 0.2 + 0.6 * 0.441) << QPoint(0, 0) << false << 127;
    QTest::newRow("fibonacci: in line with a level, past its right end")
        << u"fibonacci"_qs << fib << QPointF(80, 0.5) << QPoint(10, 0) << false << 127;
    QTest::newRow("fibonacci: a hidden level")
        << u"fibonacci"_qs << fib << QPointF(60, 0.2 + 0.6 * 0.618) << QPoint(0, 0) << false
        << (127 & ~(1 << 4));
    QTest::newRow("fibonacci with every level hidden: at an anchor")
        << u"fibonacci"_qs << fib << QPointF(80, 0.8) << QPoint(3, 3) << true << 0;
}

void ChartWidgetTest::hitRules()
{
    QFETCH(QString, type);
    QFETCH(QList<QPointF>, anchors);
    QFETCH(QPointF, press);
    QFETCH(QPoint, offset);
    QFETCH(bool, hit);
    QFETCH(int, levels);

    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(100));
    const ChartViewport view = chart.viewport();
    const ChartViewport::PriceRange prices = view.prices();
    const auto priceAt = [&prices](double fraction) {
        return prices.min + fraction * (prices.max - prices.min);
    };
    ChartWidget::Drawing drawing;
    drawing.id = u"d1"_qs;
    drawing.toolType = type;
    drawing.color = Qt::yellow;
    drawing.fibonacciLevels = static_cast<quint8>(levels);
    for (const QPointF &anchor : anchors)
        drawing.points.append(DrawingPoint{chart.candles().at(static_cast<int>(anchor.x())).time,
                                           priceAt(anchor.y())});
    chart.setDrawings({drawing});

    const QPoint at =
        QPoint(qRound(view.xForIndex(press.x())), qRound(view.yForPrice(priceAt(press.y())))) +
        offset;
    QVERIFY(view.plotRect().contains(at));
    pressMouse(chart, at);
    releaseMouse(chart, at);
    QCOMPARE(chart.drawings().first().selected, hit);
    if (hit) {
        // Whatever the type, a selected drawing can be deleted.
        QSignalSpy deleted(&chart, &ChartWidget::drawingDeleted);
        QVERIFY(pressKey(chart, Qt::Key_Delete));
        QCOMPARE(deleted.count(), 1);
        QVERIFY(chart.drawings().isEmpty());
    }
}

void ChartWidgetTest::panning()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(10));
    chart.zoomIn(); // 8.4 pixels a bar
    QSignalSpy autoScroll(&chart, &ChartWidget::autoScrollChanged);
    const QPoint start = chart.viewport().plotRect().center();

    pressMouse(chart, start);
    moveMouse(chart, start + QPoint(1000, 0)); // far to the right: the oldest bar
    QCOMPARE(chart.rightIndex(), 0.0);
    QVERIFY(!chart.autoScroll());
    QCOMPARE(autoScroll.count(), 1);
    moveMouse(chart, start + QPoint(42, 0)); // 42 / 8.4 = 5 bars back from the newest
    QCOMPARE(chart.rightIndex(), 4.0);
    moveMouse(chart, start - QPoint(500, 0)); // past the newest bar: following again
    QCOMPARE(chart.rightIndex(), 9.0);
    QVERIFY(chart.autoScroll());
    QCOMPARE(autoScroll.count(), 2);
    releaseMouse(chart, start - QPoint(500, 0));
    moveMouse(chart, start + QPoint(300, 0)); // released: moving no longer pans
    QCOMPARE(chart.rightIndex(), 9.0);

    // The "»" button: while following it is not there and a press on it pans; otherwise it
    // jumps to the newest bar.
    const QRect plot = chart.viewport().plotRect();
    const QPoint button(plot.right() - 18, plot.bottom() - 16);
    drag(chart, button, button + QPoint(84, 0));
    QCOMPARE(chart.rightIndex(), 0.0);
    QVERIFY(!chart.autoScroll());
    pressMouse(chart, button);
    releaseMouse(chart, button);
    QCOMPARE(chart.rightIndex(), 9.0);
    QVERIFY(chart.autoScroll());

    // A right press is not handled here.
    pressMouse(chart, start, Qt::RightButton);
    moveMouse(chart, start + QPoint(84, 0));
    QCOMPARE(chart.rightIndex(), 9.0);
}

void ChartWidgetTest::levelDrag_data()
{
    QTest::addColumn<QString>("kind"); // the level's kind by name, as the modify request says it
    QTest::addColumn<bool>("buy");
    QTest::addColumn<bool>("atHandle"); // pressed at the line's right end
    QTest::addColumn<int>("rows");      // how far the drop is from the press
    QTest::addColumn<QString>("sent");  // the kind the drop asks to modify; empty for none
    QTest::newRow("dragged up") << u"SL"_qs << true << false << -40 << u"SL"_qs;
    QTest::newRow("dropped where it was") << u"SL"_qs << true << false << 0 << QString();
    QTest::newRow("take-profit dragged down") << u"TP"_qs << true << false << 40 << u"TP"_qs;
    QTest::newRow("pending price dragged up") << u"PRICE"_qs << true << false << -40 << u"PRICE"_qs;
    // An entry does not move: a stop or target comes out of it, by the side of the trade.
    QTest::newRow("buy entry dragged down: stop") << u"ENTRY"_qs << true << false << 40 << u"SL"_qs;
    QTest::newRow("buy entry dragged up: target")
        << u"ENTRY"_qs << true << false << -40 << u"TP"_qs;
    QTest::newRow("sell entry dragged up: stop")
        << u"ENTRY"_qs << false << false << -40 << u"SL"_qs;
    QTest::newRow("sell entry dragged down: target")
        << u"ENTRY"_qs << false << false << 40 << u"TP"_qs;
    QTest::newRow("entry dropped where it was") << u"ENTRY"_qs << true << false << 0 << QString();
    QTest::newRow("pending handle dragged down: a buy's stop")
        << u"PRICE"_qs << true << true << 40 << u"SL"_qs;
    QTest::newRow("pending handle dragged down: a sell's target")
        << u"PRICE"_qs << false << true << 40 << u"TP"_qs;
}

void ChartWidgetTest::levelDrag()
{
    QFETCH(QString, kind);
    QFETCH(bool, buy);
    QFETCH(bool, atHandle);
    QFETCH(int, rows);
    QFETCH(QString, sent);

    ChartWidget chart;
    chart.resize(800, 500);
    chart.setDigits(4);
    chart.setCandles(rising(100));
    ChartViewport view = chart.viewport();
    const double price = 0.5 * (view.prices().min + view.prices().max);
    const double rounded = std::round(price * 1e4) / 1e4;
    const TradeLevelKind levelKind = TradeLevelKind::fromName(kind);
    TradeLevel level{u"t1"_qs,
                     levelKind,
                     rounded,
                     u"sl #t1"_qs,
                     Qt::red,
                     Qt::DashLine,
                     levelKind != TradeLevelKind::Entry};
    level.buy = buy;
    chart.setLevels({level});
    QSignalSpy dragged(&chart, &ChartWidget::levelDragged);
    view = chart.viewport();
    const int x = atHandle ? view.plotRect().right() - 5 : view.plotRect().center().x();
    const QPoint at(x, static_cast<int>(view.yForPrice(rounded)) + 3);
    // Sideways too, which a level ignores and a pan follows.
    const QPoint to = at + QPoint(atHandle ? -35 : 35, rows);
    if (rows == 0) {
        pressMouse(chart, at); // a press and release in place keeps the level's own price
        releaseMouse(chart, at);
    } else {
        drag(chart, at, to);
    }
    QCOMPARE(dragged.count(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty()) {
        QCOMPARE(dragged.first().at(0).toString(), u"t1"_qs);
        QCOMPARE(dragged.first().at(1).toString(), sent);
        // The price under the drop row, rounded to the symbol's digits.
        QCOMPARE(dragged.first().at(2).toDouble(), std::round(view.priceAtY(to.y()) * 1e4) / 1e4);
    }
    // The line stays at its price until the trades are reloaded; no drag remains, and a press
    // on a line never pans.
    QCOMPARE(chart.levels().first().price, rounded);
    QCOMPARE(chart.rightIndex(), 99.0);
}

void ChartWidgetTest::levelTagsStackAndProfitShows()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setDigits(4);
    chart.setCandles(rising(100));
    const ChartViewport view = chart.viewport();
    const QRect plot = view.plotRect();
    const double middle = 0.5 * (view.prices().min + view.prices().max);
    // Two lines four rows apart, and a third far from both.
    const double rowPrice = (view.prices().max - view.prices().min) / plot.height();
    const QColor entryColour(0x3b, 0xa7, 0xff);
    const QColor stopColour(0xff, 0x4a, 0x4a);
    const QColor targetColour(0x00, 0xe6, 0x76);
    TradeLevel entry{u"t1"_qs,    TradeLevelKind::Entry, middle, u"buy 0.10 #t1"_qs,
                     entryColour, Qt::SolidLine,         false};
    entry.note = u"+12.50 USD"_qs;
    entry.noteColor = QColor(0x12, 0x34, 0xff);
    chart.setLevels({entry,
                     TradeLevel{u"t1"_qs, TradeLevelKind::StopLoss, middle - 4 * rowPrice,
                                u"sl #t1"_qs, stopColour, Qt::DashLine, true},
                     TradeLevel{u"t1"_qs, TradeLevelKind::TakeProfit, middle + 100 * rowPrice,
                                u"tp #t1"_qs, targetColour, Qt::DashLine, true}});
    const QImage image = render(chart);
    // Each level has a whole tag on the price axis in its colour: the near ones stacked apart.
    const int column = plot.right() + 3;
    const auto tagRows = [&](const QColor &colour) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += image.pixelColor(column, y) == colour ? 1 : 0;
        return rows;
    };
    QCOMPARE(tagRows(entryColour), 18);
    QCOMPARE(tagRows(stopColour), 18);
    QCOMPARE(tagRows(targetColour), 18);
    // So are the labels: the stop's label stays over its line, the entry's moves above it.
    const auto labelInk = [&](int top, int bottom, const QColor &colour) {
        return inkRows(image, QRect(plot.left() + 6, top, 60, bottom - top + 1), colour).first >= 0;
    };
    const int entryY = static_cast<int>(view.yForPrice(middle));
    const int stopY = static_cast<int>(view.yForPrice(middle - 4 * rowPrice));
    QVERIFY(labelInk(stopY - 15, stopY - 3, stopColour));
    QVERIFY(!labelInk(stopY - 15, entryY - 1, entryColour));
    QVERIFY(labelInk(stopY - 28, stopY - 16, entryColour));
    // The profit is written at the line's right end, in its own colour.
    const QPair<int, int> note =
        inkRows(image, QRect(plot.right() - 80, 0, 74, plot.height()), entry.noteColor);
    QVERIFY(note.first >= 0);
    QVERIFY(note.second < entryY);
}

void ChartWidgetTest::rulerAndKeys()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(100));
    chart.setCrosshairMode(true);
    const QPoint a = chart.viewport().plotRect().center();

    // A press in place leaves no ruler; a drag leaves one until the next press.
    pressMouse(chart, a);
    releaseMouse(chart, a);
    QImage image = render(chart);
    const QColor ruler(0xff, 0xb3, 0x00);
    int rulerInk = 0;
    for (int y = 0; y < image.height(); ++y)
        rulerInk += pixelsOfColour(image, y, 0, image.width() - 1, ruler);
    QCOMPARE(rulerInk, 0);
    drag(chart, a, a + QPoint(70, -60));
    QCOMPARE(chart.rightIndex(), 99.0); // measuring does not pan
    image = render(chart);
    for (int y = 0; y < image.height(); ++y)
        rulerInk += pixelsOfColour(image, y, 0, image.width() - 1, ruler);
    QVERIFY(rulerInk > 50);

    // Escape cancels a tool (and says so); without a tool it is passed on.
    QSignalSpy finished(&chart, &ChartWidget::toolFinished);
    QVERIFY(!pressKey(chart, Qt::Key_Escape));
    QCOMPARE(finished.count(), 0);
    chart.setCrosshairMode(false);
    chart.setTool(u"trendline"_qs);
    pressMouse(chart, a);
    releaseMouse(chart, a);
    QVERIFY(pressKey(chart, Qt::Key_Escape));
    QCOMPARE(finished.count(), 1);
    QVERIFY(chart.tool() == DrawingTool::NoTool);
    QVERIFY(!pressKey(chart, Qt::Key_Plus)); // no keys of its own
}

void ChartWidgetTest::paintsWaitingForData()
{
    ChartWidget chart;
    chart.resize(400, 300);
    const QImage image = render(chart);
    const QColor axis = chart.colors().axis;
    // The text sits in the middle; the rest is background.
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != Qt::black)
                inked |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!inked.isEmpty());
    QVERIFY2(std::abs(inked.center().x() - 200) <= 3 && std::abs(inked.center().y() - 150) <= 3,
             qPrintable(u"%1,%2"_qs.arg(inked.center().x()).arg(inked.center().y())));
    QVERIFY(inked.width() > 40 && inked.height() < 20);
    int axisInk = 0;
    for (int y = inked.top(); y <= inked.bottom(); ++y)
        axisInk += pixelsOfColour(image, y, inked.left(), inked.right(), axis);
    QVERIFY(axisInk > 0);
}

void ChartWidgetTest::paintsBackgroundAndSeries()
{
    ChartWidget chart;
    chart.resize(800, 500);
    const QColor bg(0x10, 0x20, 0x30);
    ChartWidget::Colors colors = ChartWidget::Colors::defaults();
    colors.bg = bg;
    chart.setColors(colors);
    chart.setCandles(rising(300));
    const QImage image = render(chart);
    QCOMPARE(image.pixelColor(2, 60), bg);    // plot, left of the bars' prices
    QCOMPARE(image.pixelColor(799, 499), bg); // corner below the price axis
    const QRect plot = chart.viewport().plotRect();
    QCOMPARE(image.pixelColor(plot.right(), 5), colors.grid); // frame on the right edge
    // Rising candles are drawn in the up colour somewhere in the plot.
    int up = 0;
    for (int y = plot.top(); y < plot.bottom(); ++y)
        up += pixelsOfColour(image, y, plot.left(), plot.right(), colors.up);
    QVERIFY(up > 100);
}

void ChartWidgetTest::priceLinesAtTheirRows()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(200));
    const Candle newest = chart.candles().last();
    const double bid = newest.close;
    const double ask = newest.close + 0.0010;
    chart.applyTick(bid, ask, newest.time + 1);
    const QImage image = render(chart);
    const ChartViewport view = chart.viewport();
    const QRect plot = view.plotRect();

    const int bidRow = static_cast<int>(view.yForPrice(chart.bid()));
    const int askRow = static_cast<int>(view.yForPrice(chart.ask()));
    QVERIFY(bidRow != askRow);
    // Dashed lines: most of the row, and the tag on the price axis.
    QVERIFY(pixelsOfColour(image, bidRow, plot.left(), plot.right(), bidBlue) > plot.width() / 3);
    QVERIFY(pixelsOfColour(image, askRow, plot.left(), plot.right(), askRed) > plot.width() / 3);
    QCOMPARE(image.pixelColor(plot.right() + 3, bidRow), bidBlue); // bid tag filled
    QCOMPARE(image.pixelColor(plot.right() + 3, askRow).rgb(), askRed.darker(280).rgb());
    QCOMPARE(image.pixelColor(plot.right() + 1, askRow), askRed); // ask tag outline
    QCOMPARE(pixelsOfColour(image, bidRow - 12, plot.left(), plot.right(), bidBlue), 0);
}

void ChartWidgetTest::priceLineOutsideRangeNotDrawn()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(200));
    chart.setAutoScroll(false); // the live price no longer widens the range
    chart.applyTick(5.0, 0, chart.candles().first().time); // older: touches no bar; no ask line
    const QImage image = render(chart);
    const QRect plot = chart.viewport().plotRect();
    int blue = 0;
    int red = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        blue += pixelsOfColour(image, y, plot.left(), plot.right(), bidBlue);
        red += pixelsOfColour(image, y, plot.left(), plot.right(), askRed);
    }
    QCOMPARE(blue, 0);
    QCOMPARE(red, 0);
}

void ChartWidgetTest::unsavedDrawingIsFaint()
{
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(100));
    const ChartViewport view = chart.viewport();
    const double price = view.prices().min + (view.prices().max - view.prices().min) * 0.9;
    const int y = static_cast<int>(view.yForPrice(price));
    const QRect plot = view.plotRect();
    ChartWidget::Drawing line = horizontalLine(u"a"_qs, price);
    chart.setDrawings({line});
    const int solid = pixelsOfColour(render(chart), y, plot.left() + 130, plot.right(), Qt::yellow);
    QVERIFY(solid > plot.width() / 2);

    // Not stored yet: no pixel in the full colour, a dashed line in a fainter one.
    line.unsaved = true;
    chart.setDrawings({line});
    const QImage image = render(chart);
    QCOMPARE(pixelsOfColour(image, y, plot.left() + 130, plot.right(), Qt::yellow), 0);
    const QColor background = image.pixelColor(plot.left() + 130, y - 8);
    int inked = 0;
    for (int x = plot.left() + 130; x <= plot.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        inked += c != background && c.red() > c.blue() + 40 ? 1 : 0;
    }
    QVERIFY(inked > plot.width() / 5);
    QVERIFY(inked < solid);
}

void ChartWidgetTest::farDrawingsPaintClamped_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QList<FarAnchor>>("hostile");
    // The same visible pixels from anchors within the widget's reach, or none for nothing.
    QTest::addColumn<QList<FarAnchor>>("equivalent");

    constexpr qint64 farFuture = 9999999999999999;
    constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    constexpr qint64 latest = std::numeric_limits<qint64>::max();
    const auto at = [](qint64 time, double price) {
        FarAnchor anchor;
        anchor.time = time;
        anchor.price = price;
        return anchor;
    };
    const auto bar = [](double bars, double share) {
        FarAnchor anchor;
        anchor.bars = bars;
        anchor.share = share;
        return anchor;
    };
    const auto atShare = [](qint64 time, double share) {
        FarAnchor anchor;
        anchor.time = time;
        anchor.share = share;
        return anchor;
    };
    QTest::newRow("vertical line far in the future")
        << u"vline"_qs << false << QList<FarAnchor>{at(farFuture, 1)} << QList<FarAnchor>{};
    QTest::newRow("vertical line at the earliest time, selected")
        << u"vline"_qs << true << QList<FarAnchor>{at(earliest, 1)} << QList<FarAnchor>{};
    QTest::newRow("level trend line to a far time")
        << u"trendline"_qs << false << QList<FarAnchor>{bar(-80, 0.5), atShare(farFuture, 0.5)}
        << QList<FarAnchor>{bar(-80, 0.5), bar(100, 0.5)};
    QTest::newRow("selected trend line from the earliest time")
        << u"trendline"_qs << true << QList<FarAnchor>{atShare(earliest, 0.4), bar(-20, 0.4)}
        << QList<FarAnchor>{bar(-220, 0.4), bar(-20, 0.4)};
    QTest::newRow("trend line between two huge prices")
        << u"trendline"_qs << false << QList<FarAnchor>{at(latest, 1e308), at(earliest, -1e308)}
        << QList<FarAnchor>{};
    QTest::newRow("rectangle to a far corner")
        << u"rectangle"_qs << false << QList<FarAnchor>{bar(-50, 0.3), at(farFuture, 1e308)}
        << QList<FarAnchor>{bar(-50, 0.3), bar(100, 1.5)};
    QTest::newRow("selected rectangle from the earliest corner")
        << u"rectangle"_qs << true << QList<FarAnchor>{at(earliest, -1e308), bar(-30, 0.6)}
        << QList<FarAnchor>{bar(-220, -0.5), bar(-30, 0.6)};
    QTest::newRow("Fibonacci to a far time")
        << u"fibonacci"_qs << true << QList<FarAnchor>{bar(-60, 0.2), atShare(farFuture, 0.8)}
        << QList<FarAnchor>{bar(-60, 0.2), bar(100, 0.8)};
    QTest::newRow("Fibonacci between two huge prices")
        << u"fibonacci"_qs << false << QList<FarAnchor>{at(earliest, 1e308), at(latest, -1e308)}
        << QList<FarAnchor>{};
}

void ChartWidgetTest::farDrawingsPaintClamped()
{
    QFETCH(QString, tool);
    QFETCH(bool, selected);
    QFETCH(QList<FarAnchor>, hostile);
    QFETCH(QList<FarAnchor>, equivalent);

    ChartWidget chart;
    chart.resize(800, 500);
    chart.setCandles(rising(300));
    const ChartViewport view = chart.viewport();
    const ChartViewport::PriceRange prices = view.prices();
    const qint64 newest = chart.candles().last().time;
    const auto drawing = [&](const QList<FarAnchor> &anchors) {
        ChartWidget::Drawing made;
        made.toolType = tool;
        made.color = Qt::yellow;
        made.selected = selected;
        for (const FarAnchor &anchor : anchors) {
            const qint64 time = anchor.time != 0
                                    ? anchor.time
                                    : newest + static_cast<qint64>(anchor.bars) * chart.barMs();
            const double price = std::isnan(anchor.price)
                                     ? prices.min + (prices.max - prices.min) * anchor.share
                                     : anchor.price;
            made.points.append(DrawingPoint{time, price});
        }
        return made;
    };
    // The whole chart, and a part through the cached layer (where each drawing's bounds are
    // checked against the part).
    const auto paintings = [&chart] {
        QImage part(chart.size(), QImage::Format_RGB32);
        part.fill(Qt::black);
        {
            QPainter painter(&part);
            chart.paintRegion(painter, QRegion(QRect(100, 40, 300, 300)));
        }
        return QList<QImage>{render(chart), part};
    };
    chart.setDrawings({});
    const QList<QImage> blank = paintings();
    QList<QImage> expected = blank;
    if (!equivalent.isEmpty()) {
        chart.setDrawings({drawing(equivalent)});
        expected = paintings();
        QVERIFY(expected.at(0) != blank.at(0));
        QVERIFY(expected.at(1) != blank.at(1));
    }
    chart.setDrawings({drawing(hostile)});
    const QList<QImage> painted = paintings();
    QCOMPARE(painted.at(0), expected.at(0));
    QCOMPARE(painted.at(1), expected.at(1));
}

void ChartWidgetTest::thinCandlesHaveNoBody()
{
    // One big rising candle: at spacing 2 only a wick and a close tick, at spacing 7 a hollow
    // body whose inside is background.
    ChartWidget chart;
    chart.resize(400, 300);
    chart.setCandles({Candle{1000, 1.0, 2.0, 0.5, 1.8, 1}});
    chart.setChartShift(true); // keeps the bar off the plot's frame
    for (int i = 0; i < 4; ++i)
        chart.zoomOut(); // 7 / 1.2^4 = 3.4, then 2.8, then 2.3
    chart.zoomOut();
    chart.zoomOut();
    QVERIFY(chart.barSpacing() < 2.5);
    QImage image = render(chart);
    ChartViewport view = chart.viewport();
    const int x = static_cast<int>(view.xForIndex(0));
    const int middle = static_cast<int>(view.yForPrice(1.4));
    QCOMPARE(image.pixelColor(x, middle), chart.colors().up);     // the wick
    QCOMPARE(image.pixelColor(x - 1, middle), chart.colors().bg); // no body beside it

    while (chart.barSpacing() < 7)
        chart.zoomIn();
    image = render(chart);
    view = chart.viewport();
    const int half = static_cast<int>(chart.barSpacing() * 0.72) / 2;
    QCOMPARE(image.pixelColor(x - half, middle), chart.colors().up);     // outline
    QCOMPARE(image.pixelColor(x - half + 1, middle), chart.colors().bg); // hollow inside
}

void ChartWidgetTest::labelPlacement_data()
{
    QTest::addColumn<QString>("element");
    // The horizontal line's price sits at the top of its box above the line; the RSI level
    // numbers at the top of theirs, unlike the price axis labels, which are centred.
    QTest::newRow("horizontal line price") << u"hline"_qs;
    QTest::newRow("RSI 30") << u"rsi30"_qs;
    QTest::newRow("RSI 70") << u"rsi70"_qs;
    QTest::newRow("price axis label") << u"axis"_qs;
}

void ChartWidgetTest::labelPlacement()
{
    QFETCH(QString, element);
    ChartWidget chart;
    chart.resize(800, 500);
    chart.setDigits(4);
    chart.setCandles(rising(200));
    const QColor magenta(0xff, 0x00, 0xff);
    const bool rsi = element.startsWith(u"rsi"_qs);
    chart.setRsi(rsi, 14);
    ChartViewport view = chart.viewport();
    const double price = (view.prices().min * 3 + view.prices().max) / 4; // lower left is bare
    if (element == u"hline"_qs) {
        ChartWidget::Drawing line;
        line.toolType = u"hline"_qs;
        line.points = {DrawingPoint{chart.candles().last().time, price}};
        line.color = magenta;
        chart.setDrawings({line});
    }
    const QImage image = render(chart);
    view = chart.viewport();
    const QRect plot = view.plotRect();
    const QRect pane = view.rsiRect();

    // Where the text must be: the same text, font and box painted on its own.
    QRect box;
    int flags = Qt::AlignLeft;
    QString text;
    QColor colour = chart.colors().axis;
    if (element == u"hline"_qs) {
        const int y = static_cast<int>(view.yForPrice(price));
        box = QRect(plot.left() + 6, y - 14, 120, 12);
        text = QString::number(price, 'f', 4);
        colour = magenta;
    } else if (rsi) {
        const int level = element == u"rsi30"_qs ? 30 : 70;
        const int y = static_cast<int>(pane.top() + pane.height() * (100 - level) / 100.0);
        box = QRect(pane.right() + 4, y - 8, 62, 16);
        text = QString::number(level);
    } else {
        const double step =
            ChartViewport::gridStep(view.prices().max - view.prices().min, plot.height());
        const double v = std::ceil(view.prices().min / step) * step;
        const int y = static_cast<int>(view.yForPrice(v));
        box = QRect(plot.right() + 4, y - 8, 62, 16);
        text = QString::number(v, 'f', 4);
        flags |= Qt::AlignVCenter;
    }
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        QFont font(u"Segoe UI"_qs);
        font.setPointSize(8);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(box, flags, text);
    }
    // Columns of the text only; rows well around the box, short of the neighbouring labels.
    const QRect band(box.left(), box.top() - 4, 24, box.height() + 7);
    const QPair<int, int> want = inkRows(expected, band, colour);
    QVERIFY(want.first >= 0);
    QCOMPARE(inkRows(image, band.adjusted(0, 0, 0, element == u"hline"_qs ? -4 : 0), colour), want);
}

void ChartWidgetTest::renderToPng()
{
    // A full chart as a user sees it, kept for looking at: candles, volume, two averages, RSI,
    // drawings, trade levels, live prices and the crosshair.
    ChartWidget chart;
    chart.resize(1000, 600);
    chart.setHeader(u"EURUSD"_qs, u"M15"_qs, u"Euro vs US Dollar"_qs);
    QList<Candle> candles = rising(400);
    chart.setCandles(candles);
    chart.setMovingAverages(
        {MovingAverage{0, 20, QColor(u"#ffd54f"_qs)}, MovingAverage{1, 50, QColor(u"#4fc3f7"_qs)}});
    chart.setRsi(true, 14);
    chart.setChartShift(true);
    const Candle newest = chart.candles().last();
    ChartWidget::Drawing fib;
    fib.toolType = u"fibonacci"_qs;
    fib.points = {DrawingPoint{candles.at(300).time, candles.at(300).low},
                  DrawingPoint{candles.at(360).time, candles.at(360).high}};
    fib.color = QColor(u"#e0e0e0"_qs);
    ChartWidget::Drawing trend;
    trend.toolType = u"trendline"_qs;
    trend.points = {DrawingPoint{candles.at(320).time, candles.at(320).low},
                    DrawingPoint{candles.at(390).time, candles.at(390).high}};
    trend.color = QColor(u"#ffa726"_qs);
    trend.selected = true;
    chart.setDrawings({fib, trend});
    chart.setLevels(
        {TradeLevel{u"t1"_qs, u"ENTRY"_qs, newest.close - 0.004, u"buy 0.10 #3f2a9c41"_qs,
                    QColor(u"#3ba7ff"_qs), Qt::SolidLine, false},
         TradeLevel{u"t1"_qs, u"TP"_qs, newest.close + 0.002, u"tp #3f2a9c41"_qs,
                    QColor(u"#00e676"_qs), Qt::DashLine, true}});
    chart.applyTick(newest.close, newest.close + 0.0002, newest.time + 1);
    moveMouse(chart, QPoint(600, 200));
    const QImage image = render(chart);
    const QString path = m_env->root() + u"/chart.png"_qs;
    QVERIFY(image.save(path));
    if (qEnvironmentVariableIsSet("KORVANE_CHART_PNG"))
        image.save(qEnvironmentVariable("KORVANE_CHART_PNG"));
}

void ChartWidgetTest::windowTimeframes()
{
    ChartWindow window(nullptr, u"EURUSD"_qs, 5, u"1h"_qs, QString());
    QCOMPARE(window.windowTitle(), u"EURUSD,H1"_qs);
    QCOMPARE(window.chart()->barMs(), qint64(3600000));
    QCOMPARE(window.historyRequest(), 1);

    QSignalSpy title(&window, &ChartWindow::titleChanged);
    QSignalSpy timeframe(&window, &ChartWindow::timeframeChanged);
    QList<QString> order;
    connect(&window, &ChartWindow::titleChanged, this, [&order] { order.append(u"title"_qs); });
    connect(&window, &ChartWindow::timeframeChanged, this, [&order] { order.append(u"tf"_qs); });

    window.chart()->setCandles(rising(10));
    window.setTimeframe(u"1h"_qs); // the current one: neither clears nor reloads
    QCOMPARE(window.chart()->candles().size(), 10);
    QCOMPARE(window.historyRequest(), 1);
    QCOMPARE(title.count(), 0);

    window.setTimeframe(u"2h"_qs);
    QCOMPARE(window.windowTitle(), u"EURUSD,2H"_qs);
    QCOMPARE(window.chart()->barMs(), qint64(900000));
    QVERIFY(window.chart()->candles().isEmpty());
    QCOMPARE(window.historyRequest(), 2);
    QCOMPARE(title.last().first().toString(), u"EURUSD,2H"_qs);
    QCOMPARE(timeframe.last().first().toString(), u"2h"_qs);
    QCOMPARE(order, QList<QString>({u"title"_qs, u"tf"_qs}));

    window.toggleRsi();
    QVERIFY(window.chart()->rsiEnabled());
    QCOMPARE(window.chart()->rsiPeriod(), 14);
    window.setChartShift(true);
    QVERIFY(window.isChartShift());
    window.setAutoScroll(false);
    QVERIFY(!window.isAutoScroll());
    window.setCrosshairMode(true);
    QVERIFY(window.isCrosshairMode());
}

void ChartWidgetTest::windowLivePrices()
{
    ChartWindow window(nullptr, u"EURUSD"_qs, 5, u"1m"_qs, QString());
    window.onPrices(
        readQuotes(QJsonObject{{u"GBPUSD"_qs, QJsonObject{{u"bid"_qs, 1.25}, {u"ask"_qs, 1.26}}}}));
    QVERIFY(window.chart()->candles().isEmpty());
    QCOMPARE(window.bid(), 0.0);

    // Prices before the history already start bars; a string price is read as a number.
    window.onPrices(readQuotes(
        QJsonObject{{u"EURUSD"_qs, QJsonObject{{u"bid"_qs, u"1.1000"_qs}, {u"ask"_qs, 1.1002}}}}));
    QCOMPARE(window.chart()->candles().size(), 1);
    QCOMPARE(window.chart()->candles().last().close, 1.1001);
    QCOMPARE(window.bid(), 1.1);
}

void ChartWidgetTest::windowOneSidedQuotes_data()
{
    QTest::addColumn<QJsonArray>("quotes"); // EURUSD's, in order
    QTest::addColumn<double>("bid");        // as the window (and an expert) has them after
    QTest::addColumn<double>("ask");
    QTest::addColumn<double>("close"); // of the forming bar
    QTest::addColumn<int>("ticks");    // folded into it
    QTest::addColumn<QString>("buttons");

    const QJsonObject both{{u"bid"_qs, 1.1}, {u"ask"_qs, 1.1002}};
    QTest::newRow("both sides") << QJsonArray{both} << 1.1 << 1.1002 << 1.1001 << 1
                                << u"1.10000 1.10020"_qs;
    QTest::newRow("a bid alone keeps the ask")
        << QJsonArray{both, QJsonObject{{u"bid"_qs, 1.1004}}} << 1.1004 << 1.1002 << 1.1003 << 2
        << u"1.10040 1.10020"_qs;
    QTest::newRow("an ask alone keeps the bid")
        << QJsonArray{both, QJsonObject{{u"ask"_qs, u"1.1006"_qs}}} << 1.1 << 1.1006 << 1.1003 << 2
        << u"1.10000 1.10060"_qs;
    // Before any ask, the bar folds the bid itself, not half of it; the buttons wait for both.
    QTest::newRow("first quote names the bid only") << QJsonArray{QJsonObject{{u"bid"_qs, 1.1010}}}
                                                    << 1.1010 << 0.0 << 1.1010 << 1 << u"— —"_qs;
    QTest::newRow("the ask follows")
        << QJsonArray{QJsonObject{{u"bid"_qs, 1.1010}}, QJsonObject{{u"ask"_qs, 1.1012}}} << 1.1010
        << 1.1012 << 1.1011 << 2 << u"1.10100 1.10120"_qs;
    QTest::newRow("a quote naming no side")
        << QJsonArray{both, QJsonObject{}} << 1.1 << 1.1002 << 1.1001 << 1 << u"1.10000 1.10020"_qs;
}

void ChartWidgetTest::windowOneSidedQuotes()
{
    QFETCH(QJsonArray, quotes);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(double, close);
    QFETCH(int, ticks);
    QFETCH(QString, buttons);
    // Monthly bars: every tick of a row falls into the one bar.
    ChartWindow window(nullptr, u"EURUSD"_qs, 5, u"1mn"_qs, QString());
    for (const QJsonValue &quote : quotes)
        window.onPrices(readQuotes(QJsonObject{{u"EURUSD"_qs, quote}}));
    QCOMPARE(window.bid(), bid);
    QCOMPARE(window.ask(), ask);
    QCOMPARE(window.chart()->bid(), bid);
    QCOMPARE(window.chart()->candles().size(), 1);
    QCOMPARE(window.chart()->candles().last().close, close);
    QCOMPARE(window.chart()->candles().last().volume, ticks);
    const OneClickPanel *panel = window.oneClickPanel();
    QCOMPARE(panel->sellButton()->text().section(u'\n', 1) + u' ' +
                 panel->buyButton()->text().section(u'\n', 1),
             buttons);
}

void ChartWidgetTest::windowTrades()
{
    ChartWindow window(nullptr, u"EURUSD"_qs, 5, u"1m"_qs, QString());
    const QJsonArray open{QJsonObject{{u"id"_qs, u"3f2a9c41-77aa"_qs},
                                      {u"symbol"_qs, u"EURUSD"_qs},
                                      {u"type"_qs, u"BUY"_qs},
                                      {u"lotSize"_qs, 0.1},
                                      {u"entryPrice"_qs, 1.1},
                                      {u"stopLoss"_qs, 0},
                                      {u"takeProfit"_qs, 1.2}},
                          QJsonObject{{u"id"_qs, u"other"_qs},
                                      {u"symbol"_qs, u"GBPUSD"_qs},
                                      {u"type"_qs, u"SELL"_qs}}};
    const QJsonArray pending{QJsonObject{{u"id"_qs, u"abcdef1234"_qs},
                                         {u"symbol"_qs, u"EURUSD"_qs},
                                         {u"orderKind"_qs, u"SELL_STOP"_qs},
                                         {u"lotSize"_qs, 2},
                                         {u"pendingPrice"_qs, u"1.05"_qs}}};
    window.setTradeRecords(TradeRecord::readAll(open), TradeRecord::readAll(pending));
    QCOMPARE(window.openPositionCount(), 1);
    const QList<TradeLevel> levels = window.chart()->levels();
    QCOMPARE(levels.size(), 3);
    QVERIFY(levels.at(0).kind == TradeLevelKind::Entry);
    QCOMPARE(levels.at(0).label, u"buy 0.10 #3f2a9c41"_qs);
    QCOMPARE(levels.at(0).color, QColor(u"#3ba7ff"_qs));
    QVERIFY(!levels.at(0).draggable);
    QVERIFY(levels.at(1).kind == TradeLevelKind::TakeProfit);
    QCOMPARE(levels.at(1).label, u"tp #3f2a9c41"_qs);
    QCOMPARE(levels.at(2).label, u"sell stop 2.00 #abcdef12"_qs);
    QCOMPARE(levels.at(2).price, 1.05);
    QCOMPARE(levels.at(2).style, Qt::DashDotLine);

    window.setTradeRecords({}, {}); // closed trades' lines disappear
    QVERIFY(window.chart()->levels().isEmpty());
}

QTEST_MAIN(ChartWidgetTest)
#include "test_chartwidget.moc"
