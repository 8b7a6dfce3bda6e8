// Ten chart windows of 100,000 candles each with three moving averages and volume, tiled in a
// shown main window's chart area, every symbol ticking at KORVANE_BENCH_RATE (50) prices per
// second for KORVANE_BENCH_SECONDS (30): the process's share of one core and its resident
// memory, the same for one such window in the same run, and the time to open one window's
// history (the answer's bytes read, the candles parsed, set and painted on the screen).

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "look/frameclock.h"
#include "market/candle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// At 15 minutes a bar, 100,000 bars reach back about 1,042 days.
constexpr int candleCount = 100000;
// 15 minutes in milliseconds (15 * 60 * 1000). It must agree with the "15m" timeframe that
// openChart gives each window.
constexpr qint64 barMs = 900000;

// The history as the server sends it: one object per bar with an ISO time stamp. Written as
// text, so that making it leaves nothing of this program's own in the memory measured.
QByteArray historyBody(int seed)
{
    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray body;
    // A record comes to about 114 bytes with its comma, so 140 per bar lets the whole text be
    // appended without the buffer being reallocated and copied.
    body.reserve(candleCount * 140);
    body.append('[');
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Rounds the present down to the start of its bar and steps back from there, so the last
    // record is the bar now running: at 10:07 it is stamped 10:00.
    qint64 time = now - now % barMs - qint64(candleCount - 1) * barMs;
    double price = 1.1 + seed * 0.1;
    char line[256];
    for (int i = 0; i < candleCount; ++i) {
        const double open = price;
        // A random walk of at most 0.001 per bar. The floor of 0.2 keeps a long run of falls from
        // taking the price to zero or below.
        const double close = std::max(0.2, open + (random.generateDouble() - 0.5) * 0.002);
        // The wicks are added outside the body, so high is never under open or close, and low is
        // never over them.
        const double high = std::max(open, close) + random.generateDouble() * 0.0008;
        const double low = std::min(open, close) - random.generateDouble() * 0.0008;
        const QByteArray stamp = QDateTime::fromMSecsSinceEpoch(time, QTimeZone::utc())
                                     .toString(Qt::ISODateWithMs)
                                     .toLatin1();
        // The return value is the length without the terminator and is used as the append length.
        // That holds only while a record fits in line; a field added here has to stay within its
        // 256 bytes.
        const int n = std::snprintf(line, sizeof line,
                                    "%s{\"timestamp\":\"%s\",\"open\":%.5f,\"high\":%.5f,"
                                    "\"low\":%.5f,\"close\":%.5f,\"volume\":%u}",
                                    i ? "," : "", stamp.constData(), open, high, low, close,
                                    50 + random.bounded(500u));
        body.append(line, n);
        // The next bar opens where this one closed, so the series has no gaps.
        price = close;
        time += barMs;
    }
    body.append(']');
    return body;
}

// User plus system time of the whole process, all threads included. It counts from the start of
// the process, so only the difference between two calls is of use.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives the figure in kB: "VmRSS:   204800 kB" loses its first six characters, is
    // trimmed to "204800 kB", and its first word divided by 1024 gives 200. Where the file or the
    // line does not exist the result is -1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

QString symbolName(int i)
{
    return QStringLiteral("SYM%1").arg(i);
}

// Opens a chart window with its history: the answer read, parsed, set and painted.
ChartWindow *openChart(QMdiArea &area, int i, const QByteArray &body, double *ms,
                       double *fromRecords)
{
    auto *window = new ChartWindow(nullptr, symbolName(i), 5, QStringLiteral("15m"), QString());
    QMdiSubWindow *sub = area.addSubWindow(window);
    // Shown and its events handled before the timer starts, so that creating and laying out the
    // window stays out of the opening time.
    sub->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // The JSON text has been turned into a document by now. fromRecords is counted from this
    // point, ms from the start of the timer.
    const qint64 read = timer.nsecsElapsed();
    const QList<Candle> candles = parseCandles(document.array());
    const qint64 parsed = timer.nsecsElapsed();
    window->chart()->setCandles(candles);
    window->chart()->setMovingAverages({{0, 20, QColor(0xff, 0xd5, 0x4f)},
                                        {1, 50, QColor(0x4f, 0xc3, 0xf7)},
                                        {0, 200, QColor(0xba, 0x68, 0xc8)}});
    // repaint() paints before it returns, so the paint falls inside the time taken below; update()
    // would only queue it.
    window->chart()->repaint();
    *ms = timer.nsecsElapsed() / 1e6;
    *fromRecords = (timer.nsecsElapsed() - read) / 1e6;
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_PARTS"))
        std::fprintf(stderr, "read %.1f ms, parsed %.1f ms, set and painted %.1f ms\n", read / 1e6,
                     (parsed - read) / 1e6, (timer.nsecsElapsed() - parsed) / 1e6);
    return window;
}

// Streams prices to the windows for `seconds`; returns the process's share of one core.
double stream(const QList<ChartWindow *> &windows, int rate, int seconds)
{
    std::vector<double> mids;
    // Each window's prices carry on from its last candle, so a window must have its history set
    // before it is streamed to.
    for (ChartWindow *window : windows)
        mids.push_back(window->chart()->candles().last().close);
    // The fixed seed makes each call draw the same sequence of random steps.
    QRandomGenerator random(7);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds: a rate of 50 gives 20 ms.
    timer.setInterval(1000 / rate);
    // The slot holds references to this function's locals. That works because the event loop below
    // runs inside the function and the timer ends with it.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        PriceQuotes quotes;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            mids[i] += (random.generateDouble() - 0.5) * 0.0002;
            quotes.append({windows.at(i)->symbol(), mids[i], mids[i] + 0.00012});
        }
        // Every window gets the whole message, as from the feed.
        for (ChartWindow *window : windows)
            window->onPrices(quotes);
    });
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    timer.start();
    QEventLoop loop;
    // The nested loop delivers both the price timer and the windows' paints until this single shot
    // ends it.
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    // CPU time over the wall time really elapsed, not the seconds asked for: 1.5 s of CPU in 30 s
    // is 5 %. Work on several threads can take it past 100.
    return 100 * (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Unset, zero or not a number falls back to 50, and a negative value becomes 1, so the
    // division of 1000 by the rate in stream is always defined.
    const int rate = std::max(1, qEnvironmentVariableIntValue("KORVANE_BENCH_RATE") ?: 50);
    const int seconds = std::max(1, qEnvironmentVariableIntValue("KORVANE_BENCH_SECONDS") ?: 30);

    // Declared after app so that it is destroyed first, along with the area and the chart windows
    // it owns.
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1600, 1000);
    main.show();
    QCoreApplication::processEvents();

    // One window first, alone.
    QList<ChartWindow *> windows;
    std::vector<double> opening;
    std::vector<double> fromRecords;
    double ms = 0;
    double records = 0;
    windows.append(openChart(*area, 0, historyBody(0), &ms, &records));
    opening.push_back(ms);
    fromRecords.push_back(records);
    area->tileSubWindows();
    QCoreApplication::processEvents();
    // A shorter run for the single window: 30 seconds give 11. The added second keeps it from
    // being zero when fewer than 3 are asked for.
    const double oneCpu = stream(windows, rate, seconds / 3 + 1);
    // Has to be read before the other nine windows are opened, or their memory would count towards
    // the one.
    const double oneMb = residentMb();

    for (int i = 1; i < 10; ++i) {
        // The history text is a temporary, freed at the end of this statement, so the ten texts
        // are never held at once.
        windows.append(openChart(*area, i, historyBody(i), &ms, &records));
        opening.push_back(ms);
        fromRecords.push_back(records);
    }
    // Tiled again so that the ten windows share the area, and the events are handled before
    // measuring so the layout is not charged to the stream.
    area->tileSubWindows();
    QCoreApplication::processEvents();
    const double tenCpu = stream(windows, rate, seconds);
    const double tenMb = residentMb();

    std::sort(opening.begin(), opening.end());
    std::sort(fromRecords.begin(), fromRecords.end());
    // With ten values this is index 5, the sixth smallest; the two middle ones are not averaged.
    const double openMedian = opening.at(opening.size() / 2);
    const double recordsMedian = fromRecords.at(fromRecords.size() / 2);
    std::printf("Ten chart windows of %d candles, three averages and volume, tiled, %d ticks/s "
                "each, %d s:\n",
                candleCount, rate, seconds);
    std::printf("  one window:   %5.1f %% of one core, %6.1f MB resident\n", oneCpu, oneMb);
    // The lower bound of 0.01 keeps the ratios from dividing by zero when the single window used
    // no measurable CPU.
    std::printf("  ten windows:  %5.1f %% of one core, %6.1f MB resident (ratio to one: %.1fx "
                "CPU, %.1fx memory)\n",
                tenCpu, tenMb, tenCpu / std::max(oneCpu, 0.01), tenMb / std::max(oneMb, 0.01));
    std::printf("  opening one (answer read to first paint): median %.1f ms, min %.1f, max %.1f "
                "of 10\n",
                openMedian, opening.front(), opening.back());
    // The share is one median over the other, and the two may come from different windows.
    std::printf("    of which the records parsed to first paint: median %.1f ms (%.2f of the "
                "whole)\n",
                recordsMedian, recordsMedian / openMedian);
    std::printf("Target CPU <= 10 %%: %.1f %%: %s; RSS <= 200 MB: %.1f MB: %s; opening < 150 ms: "
                "%.1f ms: %s\n",
                tenCpu, tenCpu <= 10 ? "met" : "MISSED", tenMb, tenMb <= 200 ? "met" : "MISSED",
                openMedian, openMedian < 150 ? "met" : "MISSED");
    return 0;
}
