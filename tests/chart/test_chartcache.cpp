// The chart's cached painting against its whole paint: after every step of a scenario, the
// frame kept as the backing store keeps it (the last frame with only the asked-for region
// painted again) equals a whole paint of the same state, pixel for pixel, at one and two device
// pixels per widget pixel.

#include "chart/chartwidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace {

using Step = std::function<void(ChartWidget &)>;

constexpr qint64 barMs = 900000;

QList<Candle> waves(int count)
{
    QList<Candle> candles;
    qint64 time = 1709600400000 - count * barMs;
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.004 * std::sin(i / 9.0);
        const double close = 1.1 + 0.004 * std::sin((i + 1) / 9.0) + ((i % 4) - 1.5) * 0.0002;
        candles.append(Candle{time, open, std::max(open, close) + 0.0003,
                              std::min(open, close) - 0.0003, close, 100 + (i * 37) % 400});
        time += barMs;
    }
    return candles;
}

void mouse(ChartWidget &chart, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), chart.mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &event);
}

Step move(int x, int y)
{
    return
        [x, y](ChartWidget &chart) { mouse(chart, QEvent::MouseMove, QPoint(x, y), Qt::NoButton); };
}

Step drag(int x, int y)
{
    return [x, y](ChartWidget &chart) {
        mouse(chart, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
    };
}

Step press(int x, int y)
{
    return [x, y](ChartWidget &chart) {
        mouse(chart, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton);
    };
}

Step release(int x, int y)
{
    return [x, y](ChartWidget &chart) {
        mouse(chart, QEvent::MouseButtonRelease, QPoint(x, y), Qt::NoButton);
    };
}

Step leave()
{
    return [](ChartWidget &chart) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&chart, &event);
    };
}

// A live price relative to the forming bar's close, in the same bar or bars later.
Step tick(double offset, int barsLater = 0)
{
    return [offset, barsLater](ChartWidget &chart) {
        const Candle last = chart.candles().last();
        const double bid = last.close + offset;
        chart.applyTick(bid, bid + 0.00012, last.time + barsLater * barMs + 1000);
    };
}

// Steps that need the chart's geometry: the row of a price.
Step atPrice(double price, const std::function<Step(int y)> &make)
{
    return [price, make](ChartWidget &chart) {
        make(static_cast<int>(chart.viewport().yForPrice(price)))(chart);
    };
}

// The forming bar has the most volume in view, so every tick rescales the volume bars; most
// keep their height in pixels, some do not.
QList<Step> tallestVolumeForming()
{
    QList<Step> steps{[](ChartWidget &chart) {
        QList<Candle> candles = chart.candles();
        candles.last().volume = 600;
        chart.setCandles(candles);
    }};
    for (int i = 0; i < 60; ++i)
        steps.append(tick(0.0001 * (i % 3)));
    steps.append(move(500, 200));
    steps.append(tick(0.0001));
    return steps;
}

const ChartWidget::Colors lightColors{QColor(0xff, 0xff, 0xff), QColor(0xdd, 0xdd, 0xdd),
                                      QColor(0x33, 0x33, 0x33), QColor(0x00, 0x80, 0x00),
                                      QColor(0xc0, 0x00, 0x00), QColor(0x10, 0x40, 0xa0),
                                      QColor(0xa0, 0xc8, 0xa8)};

constexpr double levelPrice = 1.1015;

void setUp(ChartWidget &chart)
{
    chart.resize(900, 520);
    chart.setBarMs(barMs);
    chart.setDigits(5);
    chart.setHeader(QStringLiteral("EURUSD"), QStringLiteral("M15"), QStringLiteral("Euro"));
    chart.setCandles(waves(400));
    chart.setMovingAverages({{0, 20, QColor(0xff, 0xd5, 0x4f)}, {1, 50, QColor(0x4f, 0xc3, 0xf7)}});
    chart.setRsi(true, 14);
    const qint64 lastTime = chart.candles().last().time;
    ChartWidget::Drawing line;
    line.toolType = QStringLiteral("hline");
    line.points = {DrawingPoint{lastTime, 1.0985}};
    line.color = Qt::yellow;
    ChartWidget::Drawing trend;
    trend.toolType = QStringLiteral("trendline");
    trend.points = {DrawingPoint{lastTime - 60 * barMs, 1.097}, DrawingPoint{lastTime, 1.1035}};
    trend.color = Qt::cyan;
    ChartWidget::Drawing box;
    box.toolType = QStringLiteral("rectangle");
    box.points = {DrawingPoint{lastTime - 30 * barMs, 1.099},
                  DrawingPoint{lastTime - 5 * barMs, 1.102}};
    box.color = Qt::magenta;
    ChartWidget::Drawing upright;
    upright.toolType = QStringLiteral("vline");
    upright.points = {DrawingPoint{lastTime - 12 * barMs, 1.1}};
    upright.color = Qt::green;
    // Its level labels sit right of it, over the forming bar's column and under the pointer.
    ChartWidget::Drawing fibonacci;
    fibonacci.toolType = QStringLiteral("fibonacci");
    fibonacci.points = {DrawingPoint{lastTime - 50 * barMs, 1.0965},
                        DrawingPoint{lastTime - 3 * barMs, 1.1038}};
    fibonacci.color = QColor(0xff, 0xa0, 0x40);
    chart.setDrawings({line, trend, box, upright, fibonacci});
    TradeLevel stop{
        QStringLiteral("t1"),     QStringLiteral("SL"), levelPrice, QStringLiteral("SL"),
        QColor(0xff, 0x55, 0x55), Qt::DashLine,         true};
    TradeLevel entry{
        QStringLiteral("t1"),     QStringLiteral("ENTRY"), 1.1003, QStringLiteral("buy 0.10 #t1"),
        QColor(0x3b, 0xa7, 0xff), Qt::SolidLine,           false};
    TradeLevel pending{QStringLiteral("t2"),
                       QStringLiteral("PRICE"),
                       1.0992,
                       QStringLiteral("buy limit 0.20 #t2"),
                       QColor(0xff, 0xa7, 0x26),
                       Qt::DashDotLine,
                       true};
    chart.setLevels({stop, entry, pending});
    tick(0.0001)(chart);
}

class Screen
{
public:
    Screen(ChartWidget &chart, qreal dpr) : m_chart(chart), m_dpr(dpr) {}

    // Paints what the chart asked for into the kept frame, as the backing store would; a
    // frame of another size is painted whole, as after a resize.
    void paintPending()
    {
        const QSize device = (QSizeF(m_chart.size()) * m_dpr).toSize();
        QRegion region = m_chart.pendingRepaint();
        if (m_frame.size() != device) {
            m_frame = blank(device);
            region = QRegion(m_chart.rect());
        }
        // The region is the painter's system clip, as in a paint event.
        QPaintEngine *engine = m_frame.paintEngine();
        engine->setSystemClip(QTransform::fromScale(m_dpr, m_dpr).map(region));
        {
            QPainter painter(&m_frame);
            m_chart.paintRegion(painter, region);
        }
        engine->setSystemClip(QRegion());
    }

    QImage whole() const
    {
        QImage image = blank((QSizeF(m_chart.size()) * m_dpr).toSize());
        QPainter painter(&image);
        m_chart.paintChart(painter);
        return image;
    }

    const QImage &frame() const { return m_frame; }

private:
    QImage blank(QSize size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.setDevicePixelRatio(m_dpr);
        image.fill(QColor(0x12, 0x34, 0x56));
        return image;
    }

    ChartWidget &m_chart;
    qreal m_dpr;
    QImage m_frame;
};

QString firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("device pixel %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
        }
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Step)

class ChartCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void cachedPathPaintsTheWholePaint_data();
    void cachedPathPaintsTheWholePaint();
    void eventsRepaintLittle();
};

void ChartCacheTest::cachedPathPaintsTheWholePaint_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QList<Step>>("steps");

    const QList<std::pair<const char *, QList<Step>>> scenarios{
        {"crosshair",
         {move(400, 200), move(403, 201), move(700, 40), move(120, 330), move(860, 200),
          move(300, 8), move(400, 200), leave()}},
        {"crosshair and ticks",
         {move(815, 150), tick(0.0002), tick(-0.0003), move(790, 90), tick(0.0001), tick(0.02),
          move(500, 300), tick(0.0)}},
        {"ruler",
         {[](ChartWidget &chart) { chart.setCrosshairMode(true); }, move(300, 200), press(300, 200),
          drag(420, 260), drag(640, 60), drag(700, 330), release(700, 330), move(500, 300),
          [](ChartWidget &chart) { chart.setCrosshairMode(false); }, move(510, 310)}},
        {"placement preview",
         {[](ChartWidget &chart) { chart.setTool(QStringLiteral("trendline")); }, move(300, 200),
          press(300, 200), move(350, 250), move(520, 90), press(520, 90), move(540, 110),
          [](ChartWidget &chart) { chart.setTool(QStringLiteral("rectangle")); }, press(200, 120),
          move(260, 180), move(150, 60), press(150, 60), move(160, 70)}},
        {"level drag",
         {atPrice(levelPrice, [](int y) { return move(400, y); }),
          atPrice(levelPrice, [](int y) { return press(400, y); }),
          atPrice(levelPrice, [](int y) { return drag(400, y - 30); }),
          atPrice(levelPrice, [](int y) { return drag(420, y - 60); }),
          atPrice(levelPrice, [](int y) { return release(420, y - 60); }), move(420, 300)}},
        {"ticks across bar boundaries",
         {move(600, 200), tick(0.0001, 1), tick(0.0002), drag(600, 200), press(600, 200),
          drag(500, 210), release(500, 210), tick(0.0001), tick(0.0001, 1), tick(-0.0002),
          move(700, 220)}},
        {"resize",
         {move(400, 200), [](ChartWidget &chart) { chart.resize(700, 400); }, move(420, 210),
          tick(0.0001), [](ChartWidget &chart) { chart.resize(1000, 560); }, move(900, 500)}},
        // The moving averages' legend moves aside for a panel and back, under the crosshair.
        {"legend moved",
         {move(150, 30), [](ChartWidget &chart) { chart.setLegendLeft(260); }, move(300, 34),
          tick(0.0001), [](ChartWidget &chart) { chart.setLegendLeft(0); }, move(120, 31)}},
        {"theme switch",
         {move(400, 200), [](ChartWidget &chart) { chart.setColors(lightColors); }, move(410, 205),
          tick(0.0002),
          [](ChartWidget &chart) { chart.setColors(ChartWidget::Colors::defaults()); },
          move(300, 100)}},
        {"selection, zoom and pan",
         {atPrice(1.0985, [](int y) { return press(200, y); }), move(250, 250),
          [](ChartWidget &chart) {
              QWheelEvent wheel(QPointF(300, 200), chart.mapToGlobal(QPointF(300, 200)), QPoint(),
                                QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                false);
              QCoreApplication::sendEvent(&chart, &wheel);
          },
          move(260, 250), press(300, 400), drag(360, 400), release(360, 400), move(200, 150)}},
        {"tallest volume bar forming", tallestVolumeForming()},
        // Only straight drawings, their labels over the forming bar, and the pointer on it.
        {"ticks beside straight drawings",
         {[](ChartWidget &chart) {
              QList<ChartWidget::Drawing> straight;
              for (const ChartWidget::Drawing &drawing : chart.drawings()) {
                  if (drawing.toolType != u"trendline" && drawing.toolType != u"rectangle")
                      straight.append(drawing);
              }
              chart.setDrawings(straight);
          },
          move(815, 150), tick(0.0002), tick(-0.0003), tick(0.0001, 1), tick(0.0004),
          atPrice(levelPrice, [](int y) { return move(830, y); }), tick(-0.0002), tick(0.0001, 1),
          tick(0.003), leave(), tick(0.0001), tick(-0.0001)}},
        // Every indicator: bands in the cached layer, four panes over it whose scales follow
        // the forming bar (a tick far out rescales the MACD and ATR panes whole).
        {"every indicator",
         {[](ChartWidget &chart) {
              ChartStudies studies = chart.studies();
              studies.bandsShown = studies.macdShown = studies.stochasticShown = studies.atrShown =
                  true;
              studies.rsiLow = 25;
              studies.rsiHigh = 75;
              chart.setStudies(studies);
          },
          move(400, 420), tick(0.0001), tick(0.004), move(815, 470), tick(-0.006), tick(0.0001, 1),
          press(300, 200), drag(360, 200), release(360, 200), move(200, 150), tick(0.0002)}},
        {"bars, shift, no RSI",
         {[](ChartWidget &chart) {
              chart.setRsi(false, 14);
              chart.setChartShift(true);
              chart.setChartType(1);
          },
          move(400, 200), tick(0.0001), move(760, 420), tick(-0.0001, 1),
          [](ChartWidget &chart) { chart.setChartType(2); }, move(300, 300)}},
    };
    for (const qreal dpr : {1.0, 2.0}) {
        for (const auto &[name, steps] : scenarios)
            QTest::addRow("%s at %gx", name, dpr) << dpr << steps;
    }
}

void ChartCacheTest::cachedPathPaintsTheWholePaint()
{
    QFETCH(qreal, dpr);
    QFETCH(QList<Step>, steps);
    ChartWidget chart;
    setUp(chart);
    Screen screen(chart, dpr);
    for (qsizetype i = -1; i < steps.size(); ++i) {
        if (i >= 0)
            steps.at(i)(chart);
        screen.paintPending();
        QVERIFY2(chart.pendingRepaint().isEmpty(),
                 qPrintable(QStringLiteral("step %1 repainted less than it changed").arg(i)));
        const QImage whole = screen.whole();
        if (screen.frame() != whole) {
            const QString stem = QDir::temp().filePath(
                QStringLiteral("chartcache-%1-step%2").arg(QTest::currentDataTag()).arg(i));
            screen.frame().save(stem + QStringLiteral("-cached.png"));
            whole.save(stem + QStringLiteral("-whole.png"));
            QFAIL(qPrintable(QStringLiteral("step %1, %2 (pictures in %3-*.png)")
                                 .arg(i)
                                 .arg(firstDifference(screen.frame(), whole), stem)));
        }
    }
}

void ChartCacheTest::eventsRepaintLittle()
{
    // A move and a tick ask for a small part of the chart, not the whole of it, and trade
    // levels set again as they were ask for nothing.
    ChartWidget chart;
    setUp(chart);
    Screen screen(chart, 1.0);
    screen.paintPending();
    move(400, 200)(chart);
    screen.paintPending();
    const auto area = [](const QRegion &region) {
        qint64 sum = 0;
        for (const QRect &rect : region)
            sum += qint64(rect.width()) * rect.height();
        return sum;
    };
    const qint64 whole = qint64(chart.width()) * chart.height();
    move(430, 230)(chart);
    QVERIFY2(area(chart.pendingRepaint()) * 5 < whole, "a mouse move repaints a fifth or more");
    screen.paintPending();
    tick(0.0001)(chart);
    QVERIFY2(area(chart.pendingRepaint()) * 5 < whole, "a tick repaints a fifth or more");
    screen.paintPending();
    QList<TradeLevel> levels = chart.levels();
    chart.setLevels(levels);
    QVERIFY2(chart.pendingRepaint().isEmpty(), "the same levels repaint");
    levels.first().price += 0.0005;
    chart.setLevels(levels);
    QVERIFY(!chart.pendingRepaint().isEmpty());
}

QTEST_MAIN(ChartCacheTest)
#include "test_chartcache.moc"
