// Paint cost of the chart widget at 1600 x 900 with long histories, three moving averages, RSI
// and volume, against two peer plotting libraries drawing the same candles, volume and
// averages into images of the same size. Every sample is one paint; the summary prints median
// and 95th percentile and the ratios to the peers.

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "chart/tradelevels.h"
#include "look/frameclock.h"
#include "market/indicators.h"
#include "market/studies.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRandomGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int imageWidth = 1600;
constexpr int imageHeight = 900;
constexpr qint64 barMs = 900000;

struct Samples
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(ns / 1e6); }
    double quantile(double q) const
    {
        if (ms.empty())
            return std::nan("");
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t index =
            std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(q * sorted.size())) - 1);
        return sorted[index];
    }
    double min() const
    {
        return ms.empty() ? std::nan("") : *std::min_element(ms.begin(), ms.end());
    }
    double max() const
    {
        return ms.empty() ? std::nan("") : *std::max_element(ms.begin(), ms.end());
    }
    double median() const { return quantile(0.5); }
    double p95() const { return quantile(0.95); }
};

std::map<std::string, Samples> &results()
{
    static std::map<std::string, Samples> all;
    return all;
}

std::string key(const char *what, int count)
{
    return std::string(what) + "/" + std::to_string(count);
}

QList<Candle> makeCandles(int count)
{
    QRandomGenerator random(42);
    QList<Candle> candles;
    candles.reserve(count);
    qint64 time = 1700000000000 - count * barMs;
    time -= time % barMs;
    double price = 1.1;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        const double close = std::max(0.2, open + (random.generateDouble() - 0.5) * 0.002);
        const double high = std::max(open, close) + random.generateDouble() * 0.0008;
        const double low = std::min(open, close) - random.generateDouble() * 0.0008;
        candles.append(
            Candle{time, open, high, low, close, static_cast<qint32>(50 + random.bounded(500))});
        price = close;
        time += barMs;
    }
    return candles;
}

const QList<MovingAverage> &averages()
{
    static const QList<MovingAverage> list{{0, 20, QColor(0xff, 0xd5, 0x4f)},
                                           {1, 50, QColor(0x4f, 0xc3, 0xf7)},
                                           {0, 200, QColor(0xba, 0x68, 0xc8)}};
    return list;
}

// One contender per library, each painting the same history into its own 1600 x 900 image.
struct KorvaneChart
{
    // studies: the Bollinger Bands and the MACD, stochastic and ATR panes as well.
    KorvaneChart(const QList<Candle> &candles, bool rsi, bool studies = false)
    {
        chart.resize(imageWidth, imageHeight);
        chart.setHeader(QStringLiteral("EURUSD"), QStringLiteral("M15"), QStringLiteral("Euro"));
        chart.setBarMs(barMs);
        chart.setCandles(candles);
        chart.setMovingAverages(averages());
        chart.setRsi(rsi, 14);
        if (studies) {
            ChartStudies all = chart.studies();
            all.bandsShown = all.macdShown = all.stochasticShown = all.atrShown = true;
            chart.setStudies(all);
        }
        QPainter painter(&image);
        chart.paintChart(painter); // the first paint fills the indicator cache
        QPainter onScreen(&screen);
        chart.paintRegion(onScreen, chart.rect()); // and the first frame the cached layer
    }

    // A live price in the forming bar, then a whole paint of the chart; returns the indicator
    // and the total time in ns.
    std::pair<qint64, qint64> tick(int n)
    {
        price(n);
        QElapsedTimer timer;
        QPainter painter(&image);
        timer.start();
        chart.prepareIndicators();
        const qint64 computed = timer.nsecsElapsed();
        chart.paintChart(painter);
        return {computed, timer.nsecsElapsed()};
    }

    // A live price in the forming bar and the paint the widget asks for, over the last frame:
    // the forming bar's column, the live prices and the header.
    qint64 cachedTick(int n)
    {
        QElapsedTimer timer;
        timer.start();
        price(n);
        paintPending();
        return timer.nsecsElapsed();
    }

    // A mouse move over the plot and the paint it causes (crosshair, tags, OHLC text), over the
    // last frame.
    qint64 mouseMove(int n)
    {
        const QPointF pos(200 + (n * 37) % 1200, 100 + (n * 53) % 500);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, pos, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &move);
        paintPending();
        return timer.nsecsElapsed();
    }

    void price(int n)
    {
        const Candle last = chart.candles().last();
        const double mid = last.close + ((n % 7) - 3) * 0.0001;
        chart.applyTick(mid - 0.00001, mid + 0.00001, last.time + n % 1000);
    }

    // What the paint handler would paint: the region asked for, over the kept frame.
    void paintPending()
    {
        // The region is the painter's system clip, as in a paint event.
        const QRegion region = chart.pendingRepaint();
        QPaintEngine *engine = screen.paintEngine();
        engine->setSystemClip(region);
        {
            QPainter painter(&screen);
            chart.paintRegion(painter, region);
        }
        engine->setSystemClip(QRegion());
    }

    ChartWidget chart;
    QImage image{imageWidth, imageHeight, QImage::Format_RGB32};
    QImage screen{imageWidth, imageHeight, QImage::Format_RGB32}; // the backing store's frame
};

// Bars in view at the widget's default spacing of 7 pixels, for the peers' x range.
int visibleBars()
{
    return (imageWidth - 68) / 7 + 1;
}

struct CustomPlotChart
{
    explicit CustomPlotChart(const QList<Candle> &candles)
    {
        const int count = static_cast<int>(candles.size());
        plot.resize(imageWidth, imageHeight);
        plot.setBackground(Qt::black);
        QVector<double> keys(count), open(count), high(count), low(count), volume(count);
        close.resize(count);
        for (int i = 0; i < count; ++i) {
            keys[i] = i;
            open[i] = candles[i].open;
            high[i] = candles[i].high;
            low[i] = candles[i].low;
            close[i] = candles[i].close;
            volume[i] = candles[i].volume;
        }
        auto *volumeBars = new QCPBars(plot.xAxis, plot.yAxis2);
        volumeBars->setData(keys, volume, true);
        volumeBars->setWidth(0.6);
        volumeBars->setPen(Qt::NoPen);
        volumeBars->setBrush(QColor(0x2f, 0x6b, 0x3f));
        financial = new QCPFinancial(plot.xAxis, plot.yAxis);
        financial->setData(keys, open, high, low, close, true);
        financial->setChartStyle(QCPFinancial::csCandlestick);
        financial->setWidth(0.72);
        financial->setTwoColored(true);
        financial->setBrushPositive(Qt::black);
        financial->setBrushNegative(Qt::white);
        financial->setPenPositive(QPen(QColor(0x00, 0xe6, 0x00)));
        financial->setPenNegative(QPen(Qt::white));
        for (const MovingAverage &average : averages()) {
            const QList<double> values = computeMa(candles, average.type, average.period);
            auto *graph = plot.addGraph(plot.xAxis, plot.yAxis);
            graph->setData(keys, QVector<double>(values.cbegin(), values.cend()), true);
            graph->setPen(QPen(average.color, 1));
        }
        plot.xAxis->setRange(count - visibleBars(), count - 1);
        double lo = 1e300, hi = -1e300, maxVolume = 1;
        for (int i = count - visibleBars(); i < count; ++i) {
            lo = std::min(lo, low[i]);
            hi = std::max(hi, high[i]);
            maxVolume = std::max(maxVolume, volume[i]);
        }
        plot.yAxis->setRange(lo, hi);
        plot.yAxis2->setRange(0, maxVolume / 0.14);
        plot.setNoAntialiasingOnDrag(true);
        plot.setNotAntialiasedElements(QCP::aeAll);
    }

    qint64 tick(int n)
    {
        // A new price moves the last candle, as every live price does on a chart.
        (financial->data()->end() - 1)->close = close.last() + ((n % 7) - 3) * 0.0001;
        QElapsedTimer timer;
        timer.start();
        QCPPainter painter(&image);
        plot.toPainter(&painter, imageWidth, imageHeight);
        painter.end();
        return timer.nsecsElapsed();
    }

    QCustomPlot plot;
    QCPFinancial *financial = nullptr;
    QVector<double> close;
    QImage image{imageWidth, imageHeight, QImage::Format_RGB32};
};

// Given every bar, or (inView) only the bars in view, with the averages computed over all bars.
struct QtChartsChart
{
    QtChartsChart(const QList<Candle> &all, bool inView)
        : candles(inView ? all.mid(all.size() - visibleBars()) : all)
    {
        const int count = static_cast<int>(candles.size());
        const qsizetype skipped = all.size() - count;
        chart = new QChart;
        chart->legend()->hide();
        chart->setBackgroundBrush(Qt::black);
        chart->setAnimationOptions(QChart::NoAnimation);
        auto *series = new QCandlestickSeries;
        series->setIncreasingColor(Qt::black);
        series->setDecreasingColor(Qt::white);
        auto *volumeSet = new QBarSet(QStringLiteral("volume"));
        volumeSet->setColor(QColor(0x2f, 0x6b, 0x3f));
        sets.reserve(count);
        QList<qreal> volumes;
        volumes.reserve(count);
        for (int i = 0; i < count; ++i) {
            const Candle &c = candles[i];
            sets.append(new QCandlestickSet(c.open, c.high, c.low, c.close, i));
            volumes.append(c.volume);
        }
        series->append(sets);
        volumeSet->append(volumes);
        auto *volumeSeries = new QBarSeries;
        volumeSeries->append(volumeSet);
        chart->addSeries(volumeSeries);
        chart->addSeries(series);
        auto *x = new QValueAxis;
        auto *y = new QValueAxis;
        auto *yVolume = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignRight);
        chart->addAxis(yVolume, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        volumeSeries->attachAxis(x);
        volumeSeries->attachAxis(yVolume);
        for (const MovingAverage &average : averages()) {
            const QList<double> values = computeMa(all, average.type, average.period).mid(skipped);
            auto *line = new QLineSeries;
            QList<QPointF> points;
            points.reserve(count);
            for (int i = 0; i < count; ++i) {
                if (!std::isnan(values[i]))
                    points.append(QPointF(i, values[i]));
            }
            line->replace(points);
            line->setColor(average.color);
            chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(y);
        }
        double lo = 1e300, hi = -1e300, maxVolume = 1;
        for (int i = count - visibleBars(); i < count; ++i) {
            lo = std::min(lo, candles[i].low);
            hi = std::max(hi, candles[i].high);
            maxVolume = std::max(maxVolume, static_cast<double>(candles[i].volume));
        }
        x->setRange(count - visibleBars(), count - 1);
        y->setRange(lo, hi);
        yVolume->setRange(0, maxVolume / 0.14);

        scene.addItem(chart);
        chart->resize(imageWidth, imageHeight);
        QCoreApplication::processEvents();
    }

    qint64 tick(int n)
    {
        sets.last()->setClose(candles.last().close + ((n % 7) - 3) * 0.0001);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, imageWidth, imageHeight),
                     QRectF(0, 0, imageWidth, imageHeight));
        painter.end();
        return timer.nsecsElapsed();
    }

    QList<Candle> candles;
    QGraphicsScene scene;
    QChart *chart = nullptr;
    QList<QCandlestickSet *> sets;
    QImage image{imageWidth, imageHeight, QImage::Format_RGB32};
};

// Every round paints each contender once, in turn, so that the load of a shared machine falls
// on all of them alike; the slow Qt Charts scene is painted every 25th round.
void interleaved(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QList<Candle> candles = makeCandles(count);
    KorvaneChart full(candles, true);
    KorvaneChart cached(candles, true);
    KorvaneChart same(candles, false);
    KorvaneChart allFull(candles, true, true);
    KorvaneChart allCached(candles, true, true);
    CustomPlotChart custom(candles);
    QtChartsChart qt(candles, false);
    QtChartsChart qtInView(candles, true);
    int n = 0;
    for (auto _ : state) {
        ++n;
        const auto [computed, painted] = full.tick(n);
        results()[key("korvane indicators", count)].add(computed);
        results()[key("korvane drawing", count)].add(painted - computed);
        results()[key("korvane whole paint", count)].add(painted);
        results()[key("korvane tick paint", count)].add(cached.cachedTick(n));
        results()[key("korvane mouse-move paint", count)].add(cached.mouseMove(n));
        results()[key("korvane same content", count)].add(same.tick(n).second);
        results()[key("all indicators whole", count)].add(allFull.tick(n).second);
        results()[key("all indicators tick", count)].add(allCached.cachedTick(n));
        results()[key("QCustomPlot", count)].add(custom.tick(n));
        results()[key("Qt Charts, bars in view", count)].add(qtInView.tick(n));
        if (n % 25 == 1)
            results()[key("Qt Charts", count)].add(qt.tick(n));
        if (n % 10 == 1) {
            // Without the cache every paint would first compute each line over all bars.
            QElapsedTimer timer;
            timer.start();
            for (const MovingAverage &average : averages())
                benchmark::DoNotOptimize(computeMa(candles, average.type, average.period));
            benchmark::DoNotOptimize(computeRsi(candles, 14));
            results()[key("uncached indicators", count)].add(timer.nsecsElapsed());
            timer.restart();
            Studies::Bands bands;
            Studies::computeBands(candles, {}, 0, bands);
            Studies::Macd macd;
            Studies::computeMacd(candles, {}, 0, macd);
            Studies::Stochastic stochastic;
            Studies::computeStochastic(candles, {}, 0, stochastic);
            Studies::Atr atr;
            Studies::computeAtr(candles, {}, 0, atr);
            benchmark::DoNotOptimize(atr.atr.data());
            results()[key("uncached new indicators", count)].add(timer.nsecsElapsed());
        }
    }
}

// A chart as a trader has it: the history with three averages and volume, 200 drawings of the
// five kinds in view, 40 trade levels and the one-click panel, painted with the panel as the
// window system would (the chart and its child widgets).
struct TradingContent
{
    static constexpr int drawingCount = 200;

    explicit TradingContent(const QList<Candle> &candles)
    {
        const int count = static_cast<int>(candles.size());
        const int first = count - visibleBars();
        lo = 1e300;
        hi = -1e300;
        for (int i = first; i < count; ++i) {
            lo = std::min(lo, candles[i].low);
            hi = std::max(hi, candles[i].high);
        }
        QRandomGenerator random(7);
        const DrawingTool types[] = {DrawingTool::HorizontalLine, DrawingTool::VerticalLine,
                                     DrawingTool::TrendLine, DrawingTool::Rectangle,
                                     DrawingTool::Fibonacci};
        for (int i = 0; i < drawingCount; ++i) {
            ChartWidget::Drawing drawing;
            drawing.id = QString::number(i);
            drawing.toolType = types[i % 5];
            drawing.color = QColor(0xe0, 0xe0, 0xe0);
            const int a = first + static_cast<int>(random.bounded(visibleBars()));
            const int b = first + static_cast<int>(random.bounded(visibleBars()));
            const double p1 = lo + random.generateDouble() * (hi - lo);
            const double p2 = lo + random.generateDouble() * (hi - lo);
            drawing.points = {DrawingPoint{candles[a].time, p1}};
            if (i % 5 >= 2)
                drawing.points.append(DrawingPoint{candles[b].time, p2});
            drawings.append(drawing);
            anchors.append({a, p1, b, p2});
        }
        // 10 positions with entry, stop-loss and take-profit, 10 pending orders: 40 lines.
        for (int i = 0; i < 20; ++i) {
            const double entry = lo + (hi - lo) * (0.2 + 0.03 * i);
            QJsonObject trade{
                {QStringLiteral("id"), QStringLiteral("%1-aaaa-bbbb").arg(i, 8, 10, QChar(u'0'))},
                {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                {QStringLiteral("type"), i % 2 ? QStringLiteral("SELL") : QStringLiteral("BUY")},
                {QStringLiteral("lotSize"), 0.1 * (i + 1)}};
            if (i < 10) {
                trade.insert(QStringLiteral("entryPrice"), entry);
                trade.insert(QStringLiteral("stopLoss"), entry - (hi - lo) * 0.05);
                trade.insert(QStringLiteral("takeProfit"), entry + (hi - lo) * 0.07);
                open.append(trade);
            } else {
                trade.insert(QStringLiteral("orderKind"), QStringLiteral("BUY_LIMIT"));
                trade.insert(QStringLiteral("pendingPrice"), entry);
                pending.append(trade);
            }
        }
    }

    struct Anchor
    {
        int a;
        double p1;
        int b;
        double p2;
    };
    double lo = 0;
    double hi = 0;
    QList<ChartWidget::Drawing> drawings;
    QList<Anchor> anchors;
    QJsonArray open;
    QJsonArray pending;
};

struct KorvaneTradingChart
{
    KorvaneTradingChart(const QList<Candle> &candles, const TradingContent &content)
        : window(nullptr, QStringLiteral("EURUSD"), 5, QStringLiteral("15m"), QString())
    {
        window.resize(imageWidth, imageHeight);
        ChartWidget *chart = window.chart();
        chart->resize(imageWidth, imageHeight);
        chart->setCandles(candles);
        chart->setMovingAverages(averages());
        chart->setDrawings(content.drawings);
        window.setTradeRecords(TradeRecord::readAll(content.open),
                               TradeRecord::readAll(content.pending));
        paint(); // the first paint fills the indicator cache and polishes the panel
    }

    // Everything: the chart and the panel over it, as a full repaint paints them.
    void paint() { window.chart()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); }

    // A price message as the feed hands it over, read on its reader's thread.
    PriceQuotes prices(int n) const
    {
        const Candle last = window.chart()->candles().last();
        const double mid = last.close + ((n % 7) - 3) * 0.0001;
        return {{QStringLiteral("EURUSD"), mid - 0.00001, mid + 0.00001}};
    }

    // A live price through the window (forming bar, panel prices), then a full repaint.
    qint64 tick(int n)
    {
        const PriceQuotes live = prices(n);
        QElapsedTimer timer;
        timer.start();
        window.onPrices(live);
        paint();
        return timer.nsecsElapsed();
    }

    // Shows the window on the offscreen platform, so that the toolkit paints what the widgets
    // ask for into a backing store, as on screen.
    void show()
    {
        window.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // The same price and the paint the widgets ask for, by the toolkit over the last frame:
    // the chart's region (forming bar, live prices, header) and the panel's buttons, with the
    // chart under them. The window must be shown.
    qint64 shownTick(int n)
    {
        const PriceQuotes live = prices(n);
        QElapsedTimer timer;
        timer.start();
        window.onPrices(live);
        // The window's frame the price's repaint waits for, now.
        FrameClock::of(&window)->flush();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return timer.nsecsElapsed();
    }

    ChartWindow window;
    QImage image{imageWidth, imageHeight, QImage::Format_RGB32};
};

// QCustomPlot with the same candles, volume and averages plus the same drawings (straight
// lines, segments, rectangles, seven Fibonacci segments each) and 40 labelled level lines.
struct CustomPlotTradingChart
{
    CustomPlotTradingChart(const QList<Candle> &candles, const TradingContent &content)
        : base(candles)
    {
        QCustomPlot &plot = base.plot;
        const QPen pen(QColor(0xe0, 0xe0, 0xe0));
        for (qsizetype i = 0; i < content.drawings.size(); ++i) {
            const TradingContent::Anchor &at = content.anchors.at(i);
            const DrawingTool type = content.drawings.at(i).toolType;
            if (type == DrawingTool::HorizontalLine || type == DrawingTool::VerticalLine) {
                auto *line = new QCPItemStraightLine(&plot);
                line->setPen(pen);
                if (type == DrawingTool::HorizontalLine) {
                    line->point1->setCoords(0, at.p1);
                    line->point2->setCoords(1, at.p1);
                } else {
                    line->point1->setCoords(at.a, 0);
                    line->point2->setCoords(at.a, 1);
                }
            } else if (type == DrawingTool::TrendLine) {
                auto *line = new QCPItemLine(&plot);
                line->setPen(pen);
                line->start->setCoords(at.a, at.p1);
                line->end->setCoords(at.b, at.p2);
            } else if (type == DrawingTool::Rectangle) {
                auto *rect = new QCPItemRect(&plot);
                rect->setPen(pen);
                rect->topLeft->setCoords(std::min(at.a, at.b), std::max(at.p1, at.p2));
                rect->bottomRight->setCoords(std::max(at.a, at.b), std::min(at.p1, at.p2));
            } else {
                for (const double r : {0.0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0}) {
                    auto *line = new QCPItemLine(&plot);
                    line->setPen(pen);
                    const double price = at.p1 + (at.p2 - at.p1) * r;
                    line->start->setCoords(std::min(at.a, at.b), price);
                    line->end->setCoords(std::max(at.a, at.b), price);
                }
            }
        }
        const QList<TradeLevel> levels =
            tradeLevels(QStringLiteral("EURUSD"), TradeRecord::readAll(content.open),
                        TradeRecord::readAll(content.pending));
        for (const TradeLevel &level : levels) {
            auto *line = new QCPItemStraightLine(&plot);
            line->setPen(QPen(level.color, 1, level.style));
            line->point1->setCoords(0, level.price);
            line->point2->setCoords(1, level.price);
            auto *label = new QCPItemText(&plot);
            label->setText(level.label);
            label->setColor(level.color);
            label->position->setCoords(base.close.size() - visibleBars() + 2, level.price);
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        }
    }

    qint64 tick(int n) { return base.tick(n); }

    CustomPlotChart base;
};

// Open trades in the window's symbol, each with a stop-loss and a take-profit, with every
// member the simulator's trade records carry, read back from their text as from the network.
QJsonArray openTradesForLevels(int count)
{
    QJsonArray open;
    for (int i = 0; i < count; ++i)
        open.append(QJsonObject{
            {QStringLiteral("id"),
             QStringLiteral("%1-1111-2222-3333-444455556666").arg(i, 8, 10, QChar(u'0'))},
            {QStringLiteral("accountId"), QStringLiteral("acc-0001")},
            {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
            {QStringLiteral("type"), i % 2 ? QStringLiteral("SELL") : QStringLiteral("BUY")},
            {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
            {QStringLiteral("status"), QStringLiteral("OPEN")},
            {QStringLiteral("lotSize"), 0.1},
            {QStringLiteral("stopLoss"), 1.07 + i * 0.0001},
            {QStringLiteral("takeProfit"), 1.09 + i * 0.0001},
            {QStringLiteral("createdAt"), QStringLiteral("2026-12-18T10:00:00.000Z")},
            {QStringLiteral("comment"), QString()},
            {QStringLiteral("entryPrice"), 1.08 + i * 0.0001},
            {QStringLiteral("commission"), -0.7},
            {QStringLiteral("swap"), 0.0},
            {QStringLiteral("pnl"), 12.5},
            {QStringLiteral("margin"), 108.0},
            {QStringLiteral("currentPrice"), 1.0812}});
    return QJsonDocument::fromJson(QJsonDocument(open).toJson()).array();
}

void trading(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QList<Candle> candles = makeCandles(count);
    const TradingContent content(candles);
    KorvaneTradingChart ours(candles, content);
    KorvaneTradingChart cached(candles, content);
    cached.show();
    CustomPlotTradingChart theirs(candles, content);
    const QJsonArray open = openTradesForLevels(200);
    const QJsonArray pending;
    int n = 0;
    for (auto _ : state) {
        ++n;
        results()[key("korvane full repaint", count)].add(ours.tick(n));
        results()[key("korvane trading tick", count)].add(cached.shownTick(n));
        {
            QElapsedTimer parts;
            parts.start();
            {
                QPainter painter(&ours.image);
                ours.window.chart()->paintChart(painter);
            }
            results()[key("  of which the chart", count)].add(parts.nsecsElapsed());
            parts.restart();
            ours.window.oneClickPanel()->render(&ours.image, QPoint(6, 20), QRegion(),
                                                QWidget::DrawChildren);
            results()[key("  of which the panel", count)].add(parts.nsecsElapsed());
        }
        results()[key("QCustomPlot trading", count)].add(theirs.tick(n));
        QElapsedTimer timer;
        timer.start();
        ours.window.setTradeRecords(TradeRecord::readAll(open), TradeRecord::readAll(pending));
        results()[key("read + levels 200 open", count)].add(timer.nsecsElapsed());
        timer.restart();
        const QList<TradeRecord> records = TradeRecord::readAll(open);
        results()[key("records of 200 open", count)].add(timer.nsecsElapsed());
        timer.restart();
        ours.window.setTradeRecords(records, {});
        results()[key("setTradeRecords 200 open", count)].add(timer.nsecsElapsed());
        // Back to the 40 levels for the next round's paint.
        ours.window.setTradeRecords(TradeRecord::readAll(content.open),
                                    TradeRecord::readAll(content.pending));
    }
}

// Mouse moves alone, for profiling the cached path.
void mouseMoves(benchmark::State &state)
{
    KorvaneChart chart(makeCandles(static_cast<int>(state.range(0))), true);
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.mouseMove(++n));
}

// Ticks alone, for profiling the cached path.
void ticks(benchmark::State &state)
{
    KorvaneChart chart(makeCandles(static_cast<int>(state.range(0))), true);
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.cachedTick(++n));
}

// Trading ticks alone through the shown window, for profiling.
void tradingTicks(benchmark::State &state)
{
    const QList<Candle> candles = makeCandles(static_cast<int>(state.range(0)));
    const TradingContent content(candles);
    KorvaneTradingChart chart(candles, content);
    chart.show();
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.shownTick(++n));
}

// Level rebuilds alone, for profiling setTradeRecords.
void levelRebuilds(benchmark::State &state)
{
    const QList<Candle> candles = makeCandles(1000);
    const TradingContent content(candles);
    KorvaneTradingChart chart(candles, content);
    const QList<TradeRecord> open =
        TradeRecord::readAll(openTradesForLevels(static_cast<int>(state.range(0))));
    for (auto _ : state)
        chart.window.setTradeRecords(open, {});
}

void printSummary()
{
    std::printf("\nChart paint at %d x %d, three moving averages, RSI and volume (ms per paint)\n",
                imageWidth, imageHeight);
    std::printf("%-28s %9s %9s %9s\n", "", "candles", "median", "p95");
    std::printf("(whole paint: every pixel; tick and mouse-move paint: the event and the region\n"
                "it asks for, painted over the last frame from the cached layer)\n");
    for (const int count : {10000, 100000}) {
        for (const char *what :
             {"korvane indicators", "korvane drawing", "korvane whole paint", "korvane tick paint",
              "korvane mouse-move paint", "uncached indicators", "korvane same content",
              "all indicators whole", "all indicators tick", "uncached new indicators",
              "QCustomPlot", "Qt Charts", "Qt Charts, bars in view"}) {
            const auto found = results().find(key(what, count));
            if (found == results().end())
                continue;
            std::printf("%-28s %9d %9.3f %9.3f\n", what, count, found->second.median(),
                        found->second.p95());
        }
    }
    std::printf(
        "\nRatios, peer time / korvane time (above 1: korvane is faster). \"same\" compares\n"
        "the same content (candles, volume, averages); \"full\" the full paint with RSI.\n");
    for (const int count : {10000, 100000}) {
        const Samples &same = results()[key("korvane same content", count)];
        const Samples &full = results()[key("korvane whole paint", count)];
        for (const char *peer : {"QCustomPlot", "Qt Charts", "Qt Charts, bars in view"}) {
            const Samples &theirs = results()[key(peer, count)];
            std::printf("%-23s %7d candles: same median %7.1fx p95 %7.1fx   full median %7.1fx "
                        "p95 %7.1fx\n",
                        peer, count, theirs.median() / same.median(), theirs.p95() / same.p95(),
                        theirs.median() / full.median(), theirs.p95() / full.p95());
        }
    }
    const Samples &trade = results()[key("korvane trading tick", 100000)];
    const Samples &tradePeer = results()[key("QCustomPlot trading", 100000)];
    const Samples &levels = results()[key("read + levels 200 open", 100000)];
    std::printf("\nTrading chart at 100000 candles: 200 drawings of five kinds, 40 trade levels, "
                "the one-click panel\n");
    std::printf("%-28s %9s %9s\n", "", "median", "p95");
    std::printf("%-28s %9.3f %9.3f ms\n", "korvane trading tick", trade.median(), trade.p95());
    for (const char *part :
         {"  of which the chart", "  of which the panel", "korvane full repaint"}) {
        const Samples &samples = results()[key(part, 100000)];
        std::printf("%-28s %9.3f %9.3f ms\n", part, samples.median(), samples.p95());
    }
    std::printf("%-28s %9.3f %9.3f ms\n", "QCustomPlot trading", tradePeer.median(),
                tradePeer.p95());
    const Samples &reading = results()[key("records of 200 open", 100000)];
    const Samples &fromRecords = results()[key("setTradeRecords 200 open", 100000)];
    std::printf("%-28s %9.1f %9.1f us (reading the JSON lists and rebuilding)\n",
                "read + levels 200 open", levels.median() * 1000, levels.p95() * 1000);
    std::printf("%-28s %9.1f %9.1f us (once per reload, in the session)\n", "  reading 200 records",
                reading.median() * 1000, reading.p95() * 1000);
    std::printf("%-28s %9.1f %9.1f us (each chart, from the session's records)\n",
                "setTradeRecords 200 open", fromRecords.median() * 1000, fromRecords.p95() * 1000);
    const Samples &full = results()[key("korvane full repaint", 100000)];
    std::printf("Ratio QCustomPlot / korvane tick: median %.1fx p95 %.1fx; / korvane full repaint: "
                "median %.1fx p95 %.1fx\n",
                tradePeer.median() / trade.median(), tradePeer.p95() / trade.p95(),
                tradePeer.median() / full.median(), tradePeer.p95() / full.p95());
    std::printf("Target p95 < 2 ms and not slower than QCustomPlot: %.3f ms: %s\n", trade.p95(),
                trade.p95() < 2.0 && trade.p95() <= tradePeer.p95() ? "met" : "MISSED");
    std::printf("Target level rebuild per chart p95 < 200 us: %.1f us: %s\n",
                fromRecords.p95() * 1000, fromRecords.p95() * 1000 < 200 ? "met" : "MISSED");

    const Samples &whole = results()[key("korvane whole paint", 100000)];
    const Samples &tick = results()[key("korvane tick paint", 100000)];
    const Samples &mouse = results()[key("korvane mouse-move paint", 100000)];
    const double mouseRatio = mouse.median() / whole.median();
    const double tickRatio = tick.median() / whole.median();
    std::printf("\nAt 100000 candles, medians against the whole paint of the same run:\n"
                "  mouse-move paint %.3f ms / %.3f ms = %.3f (target <= 0.20): %s\n"
                "  tick paint       %.3f ms / %.3f ms = %.3f (target <= 0.35): %s\n",
                mouse.median(), whole.median(), mouseRatio, mouseRatio <= 0.2 ? "met" : "MISSED",
                tick.median(), whole.median(), tickRatio, tickRatio <= 0.35 ? "met" : "MISSED");
    std::printf(
        "Target p95 < 2 ms at 100000 candles: tick paint %.3f ms, mouse-move paint %.3f ms: %s\n",
        tick.p95(), mouse.p95(), tick.p95() < 2.0 && mouse.p95() < 2.0 ? "met" : "MISSED");

    // The same targets with every indicator shown: bands, RSI, MACD, stochastic and ATR.
    const Samples &allWhole = results()[key("all indicators whole", 100000)];
    const Samples &allTick = results()[key("all indicators tick", 100000)];
    const double allRatio = allTick.median() / allWhole.median();
    std::printf("\nAt 100000 candles with every indicator shown:\n"
                "  tick paint %.3f ms / whole paint %.3f ms = %.3f (target <= 0.35): %s\n"
                "  tick paint min %.3f median %.3f p95 %.3f max %.3f ms (target p95 < 2 ms): %s\n",
                allTick.median(), allWhole.median(), allRatio, allRatio <= 0.35 ? "met" : "MISSED",
                allTick.min(), allTick.median(), allTick.p95(), allTick.max(),
                allTick.p95() < 2.0 ? "met" : "MISSED");
}

} // namespace

BENCHMARK(trading)->Arg(100000)->Iterations(1500)->Unit(benchmark::kMillisecond);
BENCHMARK(mouseMoves)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ticks)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(tradingTicks)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(levelRebuilds)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(interleaved)->Arg(10000)->Arg(100000)->Iterations(1500)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
