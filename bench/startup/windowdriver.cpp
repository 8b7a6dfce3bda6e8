/*
 * Drives the first chart window with synthetic mouse moves and prices and reports the median and
 * 95th percentile of their paint costs. After a settling delay a repeating timer takes the
 * samples, and each sample first drains pending repaints, then times one stimulus up to the end of
 * its own paint and flush. The timings gather in one shared Run, which the timer's callback keeps
 * alive between samples. When enough samples are in, or the chart window has gone, the timer
 * stops, the figures are reported and the main window is closed.
 */
#include "windowdriver.h"

#include "benchclock.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "look/frameclock.h"
#include "net/pricequotes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int samples = 1500;

struct Run
{
    // Both windows can be destroyed while the event loop runs between samples, so these pointers
    // turn null instead of dangling.
    QPointer<QWidget> window;
    QPointer<ChartWindow> chartWindow;
    std::vector<long long> moves;
    std::vector<long long> ticks;
    std::vector<long long> wholes;
    int n = 0;
    // Base price of the synthetic ticks; zero means not chosen yet.
    double bid = 0;
};

// Nearest-rank quantile, taken on a sorted copy so the caller's order stays. With 150 values and q
// = 0.95, ceil(142.5) - 1 gives index 142. An empty list gives -1.
long long quantile(std::vector<long long> values, double q)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(std::ceil(q * values.size())) - 1);
    return values[index];
}

// What the toolkit does for the window's pending repaints: paint the dirty widgets into the
// backing store and flush it to the window system.
void paintAndFlush()
{
    // Delivers the posted update requests at once, so the painting falls inside the caller's timed
    // span.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

long long mouseMove(Run &run)
{
    // The position wraps inside a margin: a chart 800 wide gives w = 680, so x runs from 60 to
    // 739. The lower bound of 40 keeps the modulo's divisor positive on a tiny chart.
    ChartWidget *chart = run.chartWindow->chart();
    const int w = std::max(chart->width() - 120, 40);
    const int h = std::max(chart->height() - 80, 40);
    // Small steps, as a hand moves a mouse: mostly within a bar, now and then to the next.
    const QPointF pos(60 + (run.n * 3) % w, 40 + (run.n * 2) % h);
    paintAndFlush(); // what the feed asked for meanwhile is not the move's
    QElapsedTimer timer;
    timer.start();
    QMouseEvent move(QEvent::MouseMove, pos, chart->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    paintAndFlush();
    return timer.nsecsElapsed();
}

long long tick(Run &run)
{
    ChartWindow *window = run.chartWindow;
    // Taken once from the last close, so later candles don't shift the base.
    if (!(run.bid > 0))
        run.bid =
            window->chart()->candles().isEmpty() ? 1.1 : window->chart()->candles().last().close;
    // The offset cycles from -0.00015 to +0.00015, so consecutive ticks differ in price.
    const double bid = run.bid + ((run.n % 7) - 3) * 0.00005;
    paintAndFlush();
    QElapsedTimer timer;
    timer.start();
    window->onPrices({{window->symbol(), bid, bid + 0.00012}});
    // Runs the repaints requested of the frame clock now, not at its next frame, so the tick's
    // timing includes them.
    FrameClock::of(window)->flush();
    paintAndFlush();
    return timer.nsecsElapsed();
}

long long wholeRepaint(Run &run)
{
    paintAndFlush();
    QElapsedTimer timer;
    timer.start();
    run.chartWindow->chart()->update();
    paintAndFlush();
    return timer.nsecsElapsed();
}

void finish(const std::shared_ptr<Run> &run)
{
    BenchClock::report("move-median-ns", quantile(run->moves, 0.5));
    BenchClock::report("move-p95-ns", quantile(run->moves, 0.95));
    BenchClock::report("tick-median-ns", quantile(run->ticks, 0.5));
    BenchClock::report("tick-p95-ns", quantile(run->ticks, 0.95));
    BenchClock::report("whole-median-ns", quantile(run->wholes, 0.5));
    BenchClock::report("whole-p95-ns", quantile(run->wholes, 0.95));
    if (run->window)
        run->window->close();
}

} // namespace

void WindowDriver::start(QWidget *mainWindow)
{
    auto run = std::make_shared<Run>();
    run->window = mainWindow;
    // The chart loads its history and settles first.
    QTimer::singleShot(12000, mainWindow, [run] {
        if (!run->window)
            return;
        const QList<ChartWindow *> charts = run->window->findChildren<ChartWindow *>();
        if (charts.isEmpty()) {
            BenchClock::report("error-no-chart", 0);
            run->window->close();
            return;
        }
        run->chartWindow = charts.first();
        // A sample every 10 ms, with the event loop (and the feed's prices) running between.
        auto *timer = new QTimer(run->window);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, run->window, [run, timer] {
            if (!run->chartWindow) {
                timer->stop();
                finish(run);
                return;
            }
            // Counting starts at 1, so whole repaints fall on samples 10, 20 and so on, 150 in a
            // full run.
            ++run->n;
            run->moves.push_back(mouseMove(*run));
            run->ticks.push_back(tick(*run));
            if (run->n % 10 == 0)
                run->wholes.push_back(wholeRepaint(*run));
            if (run->n >= samples) {
                timer->stop();
                finish(run);
            }
        });
        timer->start();
    });
}
