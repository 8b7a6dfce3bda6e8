#include "latencydriver.h"

#include "benchclock.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "look/frameclock.h"
#include "net/pricequotes.h"
#include "net/wsclient.h"
#include "panes/marketwatchwidget.h"
#include "ui/mainwindow.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int seconds = 30;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long quantile(std::vector<long long> values, double q)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(std::ceil(q * values.size())) - 1);
    return values[index];
}

// One widget's prices on their way: arrived (not yet marked by the frame clock), marked (the
// clock's frame has asked the widget to repaint them), then shown by the next window flush
// if the widget painted in it.
struct Track
{
    QPointer<QWidget> painted; // the widget whose paint shows the prices
    std::vector<qint64> arrived;
    std::vector<qint64> marked;
    bool paintedSinceMark = false;
    std::vector<long long> latencies;
    long long unshown = 0;

    void mark()
    {
        marked.insert(marked.end(), arrived.begin(), arrived.end());
        arrived.clear();
        paintedSinceMark = false;
    }
    void flushed(qint64 now)
    {
        if (marked.empty())
            return;
        if (paintedSinceMark) {
            for (const qint64 at : marked)
                latencies.push_back(now - at);
        } else {
            unshown += static_cast<long long>(marked.size());
        }
        marked.clear();
    }
};

class Probe final : public QObject
{
public:
    Probe(MainWindow *window, ChartWindow *chart)
        : QObject(window), m_window(window), m_chart(chart)
    {
        // The list shown (the Market Watch keeps other views on tabs behind it), not its header.
        const auto views = window->marketWatch()->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views) {
            if (view->isVisible() && !qobject_cast<QHeaderView *>(view) && !m_watch.painted)
                m_watch.painted = view->viewport();
        }
        m_chartTrack.painted = chart->chart();
        connect(window->feedClient(), &WsClient::quotesUpdated, this, &Probe::onQuotes);
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(seconds * 1000, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_watch.painted)
                m_watch.paintedSinceMark = true;
            else if (watched == m_chartTrack.painted)
                m_chartTrack.paintedSinceMark = true;
        } else if (event->type() == QEvent::UpdateRequest && watched == m_window && !m_inFlush) {
            // The window's paint and flush run in its handling of the request: let it run here,
            // then the frame is on the screen.
            m_inFlush = true;
            watched->event(event);
            m_inFlush = false;
            const qint64 now = steadyNs();
            m_watch.flushed(now);
            m_chartTrack.flushed(now);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void onQuotes(const PriceQuotes &quotes)
    {
        if (m_done)
            return;
        // The panes and the chart took these prices before this slot (they were connected
        // first) and asked the window's frame clock for their repaints; this request follows
        // theirs in the same frame.
        const qint64 at = m_window->feedClient()->priceArrivedNs();
        m_watch.arrived.push_back(at);
        if (m_chart && findQuote(quotes, m_chart->symbol()))
            m_chartTrack.arrived.push_back(at);
        FrameClock::of(m_window)->request(this, [this] {
            m_watch.mark();
            m_chartTrack.mark();
        });
    }

    void finish()
    {
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        BenchClock::report("watch-median-ns", quantile(m_watch.latencies, 0.5));
        BenchClock::report("watch-p99-ns", quantile(m_watch.latencies, 0.99));
        BenchClock::report("watch-count", static_cast<long long>(m_watch.latencies.size()));
        BenchClock::report("watch-unshown", m_watch.unshown);
        BenchClock::report("chart-median-ns", quantile(m_chartTrack.latencies, 0.5));
        BenchClock::report("chart-p99-ns", quantile(m_chartTrack.latencies, 0.99));
        BenchClock::report("chart-count", static_cast<long long>(m_chartTrack.latencies.size()));
        BenchClock::report("chart-unshown", m_chartTrack.unshown);
        m_window->close();
    }

    MainWindow *m_window;
    QPointer<ChartWindow> m_chart;
    Track m_watch;
    Track m_chartTrack;
    bool m_inFlush = false;
    bool m_done = false;
};

} // namespace

void LatencyDriver::start(QWidget *mainWindow)
{
    // The chart loads its history and settles first.
    QTimer::singleShot(12000, mainWindow, [mainWindow] {
        auto *window = qobject_cast<MainWindow *>(mainWindow);
        const QList<ChartWindow *> charts =
            window ? window->findChildren<ChartWindow *>() : QList<ChartWindow *>();
        if (!window || charts.isEmpty()) {
            BenchClock::report("error-no-chart", 0);
            mainWindow->close();
            return;
        }
        new Probe(window, charts.first());
    });
}
