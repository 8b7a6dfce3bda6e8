// Expert benchmark: what an expert costs.
//   1. One OnTick of each example expert on 10 000 and 100 000 candles (the engine on its own),
//      against the 50 µs target, next to the cost of the four whole-list exponential walks that
//      the same tick would need without the host's kept values.
//   2. One price message delivered to ten chart windows of its symbol, each running MA_Cross in
//      its process, against the same ten charts without experts: what the GUI thread does at
//      once for it.
//   3. A tick with and without the watchdog, and the watchdog's arm and disarm on their own.
//   4. Ten charts, each running MA_Cross in its process, fed 50 prices a second: how long a
//      price takes to reach OnTick in the process (target: 1 ms at the 99th percentile), and
//      what the GUI thread spends on the experts per price and expert, all told (target 20 µs).

#include "chart/chartwindow.h"
#include "experts/expertengine.h"
#include "experts/experthost.h"
#include "experts/expertprocess.h"
#include "experts/expertusage.h"
#include "experts/expertwatchdog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Only the printed heading and the target/x column use this; a median above it does not fail the
// run.
constexpr double targetUs = 50.0;

// The seed fixes the prices, so runs are comparable, but the times follow the clock: the last
// candle opens at the start of the current UTC hour and the others lie one hour apart before it.
QList<Candle> walk(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<Candle> candles;
    // Spare room for the bars that TickRig appends, so that no timed tick has to reallocate and
    // move the whole list.
    candles.reserve(n + 10000);
    const qint64 bar = 3600000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 start = now - now % bar - qint64(n - 1) * bar;
    double price = 1.1;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        // Each step changes the price by at most 0.2 % either way (a factor from 0.998 to 1.002).
        price *= 1.0 + (random.generateDouble() - 0.5) * 0.004;
        candles.append(Candle{start + i * bar, open, std::max(open, price) + 0.0002,
                              std::min(open, price) - 0.0002, price, 100});
    }
    return candles;
}

// Both values are microseconds per call.
struct Stats
{
    double median = 0;
    double p95 = 0;
};

// samples batches of batch calls of f; per-call microseconds.
Stats measure(const std::function<void()> &f, int batch, int samples)
{
    // One untimed batch first, so that one-off work of the first calls stays out of the samples.
    for (int i = 0; i < batch; ++i)
        f();
    std::vector<double> us;
    us.reserve(samples);
    for (int s = 0; s < samples; ++s) {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            f();
        const auto t1 = Clock::now();
        // A sample is the mean of its batch, so one slow call is spread over the batch and p95
        // describes slow batches, not single calls.
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / batch);
    }
    std::sort(us.begin(), us.end());
    // With 60 samples these are the sorted entries 30 and 57. There must be at least one sample,
    // since an empty vector has no entry to read.
    return Stats{us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)]};
}

// The whole walk from the seed, as the host would do it on every call without kept values.
double wholeWalk(const QList<Candle> &candles, int period, qsizetype end)
{
    const double k = 2.0 / (period + 1);
    double value = 0;
    // The seed is the plain average of the first period closes, so the list must hold at least
    // that many candles.
    for (int i = 0; i < period; ++i)
        value += candles[i].close;
    value /= period;
    // The bar at end is included, and the cost grows with the length of the list.
    for (qsizetype i = period; i <= end; ++i)
        value = k * candles[i].close + (1.0 - k) * value;
    return value;
}

// One engine over a candle list of its own, ticked the way a chart ticks it: the forming bar
// moves, and every 60th tick a new bar starts.
class TickRig
{
public:
    TickRig(const QString &expert, int bars, bool watchdog) : m_candles(walk(bars, 7)), m_random(11)
    {
        ExpertHost *host = m_engine.host();
        // The host gets the address of the list and the callbacks below capture this, so a rig
        // must stay where it was built.
        host->setCandles(&m_candles);
        host->setSymbol(QStringLiteral("EURUSD"));
        host->bidFn = [this] { return m_candles.last().close; };
        host->askFn = [this] { return m_candles.last().close + 0.0002; };
        host->positionsFn = [this] { return m_positions; };
        // A minimal account: any order leaves exactly one position, whatever its arguments, and
        // closing all leaves none.
        host->orderFn = [this](const QString &, double, double, double) { m_positions = 1; };
        host->closeAllFn = [this] { m_positions = 0; };
        // Script output is dropped so that console writing does not count as tick time.
        host->printFn = [](const QString &) {};
        m_engine.setOrderLimit(INT_MAX, 1);
        m_engine.setWatchdogEnabled(watchdog);
        // A script that fails to load is only reported here; the rig is still built, and running()
        // gives the engine's state.
        QString error;
        if (!m_engine.loadScript(u":/examples/" + expert + u".js", &error))
            std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(expert), qPrintable(error));
    }

    void tick()
    {
        Candle &last = m_candles.last();
        if (++m_ticks % 60 == 0) {
            // The close is copied first because append may move the list's storage and leave last
            // dangling.
            const double c = last.close;
            m_candles.append(Candle{last.time + 3600000, c, c, c, c, 1});
            // The list has already grown, so size - 2 is the bar that was forming until now: going
            // from 10000 to 10001 candles reports index 9999, which covers it and the new bar.
            m_engine.host()->seriesChangedFrom(m_candles.size() - 2);
        } else {
            last.close *= 1.0 + (m_random.generateDouble() - 0.5) * 0.0004;
            // Only the forming bar's close moved. The host hears of it before the engine ticks, so
            // that the tick does not work with values kept for the old close.
            m_engine.host()->seriesChangedFrom(m_candles.size() - 1);
        }
        m_engine.tick();
    }

    bool running() const { return m_engine.isRunning(); }
    const QList<Candle> &candles() const { return m_candles; }

private:
    QList<Candle> m_candles;
    QRandomGenerator m_random;
    ExpertEngine m_engine{nullptr};
    int m_positions = 0;
    int m_ticks = 0;
};

void onTickCost()
{
    std::printf("1. One OnTick of each example expert (median / p95 per tick; target %.0f µs)\n",
                targetUs);
    std::printf("   %-13s %8s %10s %10s %9s   %s\n", "expert", "candles", "median µs", "p95 µs",
                "target/x", "4 whole-list walks µs");
    for (const QString &expert : {QStringLiteral("MA_Cross"), QStringLiteral("RSI_Reversal")}) {
        for (int bars : {10000, 100000}) {
            TickRig rig(expert, bars, true);
            // With the warm-up this makes 200 + 60 * 200 = 12200 ticks, during which 203 new bars
            // start.
            const Stats s = measure([&rig] { rig.tick(); }, 200, 60);
            QString walks = QStringLiteral("—");
            if (expert == u"MA_Cross") {
                const QList<Candle> &c = rig.candles();
                // Volatile, so that the compiler cannot drop walks whose results nobody reads.
                volatile double sink = 0;
                const Stats w = measure(
                    [&] {
                        // n - 1 is the forming bar, so the walks end at the last two closed bars,
                        // once for each of the periods 10 and 30.
                        const qsizetype n = c.size();
                        sink = sink + wholeWalk(c, 10, n - 2) + wholeWalk(c, 30, n - 2) +
                               wholeWalk(c, 10, n - 3) + wholeWalk(c, 30, n - 3);
                    },
                    5, 30);
                walks = QString::number(w.median, 'f', 1);
            }
            // A target/x above 1 is within the target: a median of 5 µs prints 10.0x.
            std::printf("   %-13s %8d %10.2f %10.2f %8.1fx   %s%s\n", qPrintable(expert), bars,
                        s.median, s.p95, targetUs / s.median, qPrintable(walks),
                        rig.running() ? "" : "  (expert stopped!)");
        }
    }
}

// A price message as the feed hands it over (read on its reader's thread), in the map's order.
PriceQuotes priceMessage(double bid)
{
    PriceQuotes message;
    for (const char *symbol : {"AUDUSD", "BTCUSD"})
        message.append({QLatin1String(symbol), 1.0, 1.0002});
    message.append({QStringLiteral("EURUSD"), bid, bid + 0.0002});
    for (const char *symbol : {"GBPUSD", "USDJPY", "XAUUSD"})
        message.append({QLatin1String(symbol), 1.0, 1.0002});
    return message;
}

// Ten EURUSD chart windows on 10 000 candles, each running MA_Cross in its process when asked;
// returns once every expert runs.
std::vector<std::unique_ptr<ChartWindow>> chartsWithExperts(bool withExperts,
                                                            const QString &expertPath)
{
    std::vector<std::unique_ptr<ChartWindow>> charts;
    for (int i = 0; i < 10; ++i) {
        auto chart = std::make_unique<ChartWindow>(nullptr, QStringLiteral("EURUSD"), 5,
                                                   QStringLiteral("1h"), QString());
        chart->chart()->setCandles(walk(10000, 3));
        if (withExperts)
            chart->attachExpert(expertPath);
        charts.push_back(std::move(chart));
    }
    QElapsedTimer clock;
    clock.start();
    auto running = [&] {
        for (const auto &chart : charts) {
            if (withExperts && !chart->isExpertRunning())
                return false;
        }
        return true;
    };
    while (!running() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!running())
        std::fprintf(stderr, "the experts did not start\n");
    return charts;
}

double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

void tenCharts(const QString &expertPath)
{
    std::printf("\n2. One price message to ten EURUSD chart windows (10 000 candles each; "
                "synchronous GUI-thread part, painting excluded; messages back to back, so a "
                "busy expert's price waits: see 4 for the whole cost)\n");
    double results[2] = {0, 0};
    for (int withExperts = 0; withExperts < 2; ++withExperts) {
        std::vector<std::unique_ptr<ChartWindow>> charts =
            chartsWithExperts(withExperts != 0, expertPath);
        QRandomGenerator random(5);
        double bid = 1.1;
        const Stats s = measure(
            [&] {
                bid *= 1.0 + (random.generateDouble() - 0.5) * 0.0004;
                const PriceQuotes message = priceMessage(bid);
                for (auto &chart : charts)
                    chart->onPrices(message);
            },
            50, 40);
        results[withExperts] = s.median;
        std::printf("   %-22s median %8.2f µs   p95 %8.2f µs\n",
                    withExperts ? "each running MA_Cross" : "without experts", s.median, s.p95);
    }
    std::printf("   the ten experts add %.2f µs per message (%.2f µs per chart)\n",
                results[1] - results[0], (results[1] - results[0]) / 10);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(values.size() * p));
    return values[index];
}

void watchdogCost()
{
    std::printf("\n3. The watchdog's share of a tick (MA_Cross, 100 000 candles)\n");
    double results[2] = {0, 0};
    for (int guarded = 0; guarded < 2; ++guarded) {
        // Both rigs use the same seeds and so tick through the same prices; only the watchdog
        // setting differs.
        TickRig rig(QStringLiteral("MA_Cross"), 100000, guarded != 0);
        results[guarded] = measure([&rig] { rig.tick(); }, 200, 60).median;
    }
    std::printf("   without watchdog %8.3f µs   with watchdog %8.3f µs   ratio %.3f\n", results[0],
                results[1], results[1] / results[0]);
    QJSEngine engine;
    ExpertWatchdog::Slot *slot = ExpertWatchdog::instance().add(&engine, 1000);
    // A single pair is too short to time on its own, hence 10000 per sample.
    const Stats pair = measure(
        [slot] {
            ExpertWatchdog::arm(slot);
            ExpertWatchdog::disarm(slot);
        },
        10000, 50);
    // Removed while the engine it was added for still exists.
    ExpertWatchdog::instance().remove(slot);
    std::printf("   arm + disarm alone: %.1f ns\n", pair.median * 1000);
}

struct LiveRun
{
    double guiUs = 0; // the GUI thread's processor time
    int prices = 0;
    qint64 resident = 0;
    qint64 address = 0;
};

// Ten charts fed perSecond prices a second for the given time, with or without their experts.
LiveRun liveRun(bool withExperts, int seconds, int perSecond, const QString &expertPath,
                std::vector<ExpertProcess::TickTiming> *timings)
{
    std::vector<std::unique_ptr<ChartWindow>> charts = chartsWithExperts(withExperts, expertPath);
    if (withExperts) {
        for (const auto &chart : charts)
            chart->expertProcess()->setTimingLog(timings);
    }
    QRandomGenerator random(9);
    double bid = 1.1;
    LiveRun run;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
        bid *= 1.0 + (random.generateDouble() - 0.5) * 0.0004;
        const PriceQuotes message = priceMessage(bid);
        for (auto &chart : charts)
            chart->onPrices(message);
        ++run.prices;
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const double before = threadCpuUs();
    feed.start(1000 / perSecond);
    loop.exec();
    feed.stop();
    run.guiUs = threadCpuUs() - before;
    if (withExperts) {
        if (const auto usage = ExpertUsage::read(charts.front()->expertProcess()->processId())) {
            run.resident = usage->residentBytes;
            run.address = usage->addressBytes;
        }
        for (const auto &chart : charts)
            chart->expertProcess()->setTimingLog(nullptr);
    }
    return run;
}

// The system's load over the last minute, as the figures below depend on it: a price reaches
// an expert after two wake-ups, and on a machine with more runnable threads than processors
// each of them waits its turn.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

void livePrices(const QString &expertPath)
{
    constexpr int rounds = 3;
    constexpr int seconds = 10;
    constexpr int perSecond = 50;
    std::printf("\n4. Ten charts each running MA_Cross in its process, %d prices a second; %d "
                "rounds of %d s with and %d s without the experts, alternating (load average "
                "%.1f on %d processors)\n",
                perSecond, rounds, seconds, seconds, loadAverage(), QThread::idealThreadCount());
    std::vector<ExpertProcess::TickTiming> timings;
    std::vector<double> perPriceAndExpert;
    LiveRun last;
    int prices = 0;
    for (int round = 0; round < rounds; ++round) {
        const LiveRun without = liveRun(false, seconds, perSecond, expertPath, nullptr);
        last = liveRun(true, seconds, perSecond, expertPath, &timings);
        prices += last.prices;
        perPriceAndExpert.push_back((last.guiUs - without.guiUs) / (double(last.prices) * 10));
        std::printf("   round %d: GUI thread %.0f ms with the experts, %.0f ms without: %.1f µs "
                    "per price and expert\n",
                    round + 1, last.guiUs / 1000, without.guiUs / 1000, perPriceAndExpert.back());
    }
    std::vector<double> latency;
    std::vector<double> handler;
    for (const ExpertProcess::TickTiming &t : timings) {
        latency.push_back(t.latencyNs / 1000.0);
        handler.push_back(t.handlerNs / 1000.0);
    }
    std::printf("   %zu OnTick runs for %d prices to each of 10 experts (the rest folded into the "
                "next)\n",
                timings.size(), prices);
    std::printf("   price to OnTick: median %.0f µs   p99 %.0f µs   max %.0f µs   (target p99 "
                "1000 µs)\n",
                percentile(latency, 0.5), percentile(latency, 0.99), percentile(latency, 1.0));
    std::printf("   OnTick itself:   median %.1f µs   p99 %.1f µs\n", percentile(handler, 0.5),
                percentile(handler, 0.99));
    std::printf("   GUI thread per price and expert: median of the rounds %.1f µs (target 20 µs)\n",
                percentile(perPriceAndExpert, 0.5));
    std::printf("   load average afterwards %.1f\n", loadAverage());
    std::printf("   one expert process: %lld MB resident, %lld MB address space\n",
                static_cast<long long>(last.resident >> 20),
                static_cast<long long>(last.address >> 20));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ExpertProcess::setProgram(QStringLiteral(KORVANE_EXPERT_PROGRAM));
    // The process reads its script from a file: the example, copied out of the resources.
    const QString expertPath = settings.filePath(QStringLiteral("MA_Cross.js"));
    QFile::copy(QStringLiteral(":/examples/MA_Cross.js"), expertPath);
    // "live" runs the fourth part only.
    const bool liveOnly = argc > 1 && qstrcmp(argv[1], "live") == 0;
    if (!liveOnly) {
        onTickCost();
        tenCharts(expertPath);
        watchdogCost();
    }
    livePrices(expertPath);
    return 0;
}
