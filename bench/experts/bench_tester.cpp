// Strategy Tester benchmark, in the same run as the expert benchmark:
//   1. MA_Cross over 100 000 M1 bars (400 000 replayed prices) in its expert process, start to
//      report, against the 5 s target; and the same strategy as a native loop over the same
//      prices and the same account (the floor), with the ratio (target: under 50x).
//   2. Optimisation throughput: tests per second on one worker and on N workers (N the cores),
//      against the target of 0.8 x N times one worker.
//   3. The GUI thread during a run: the longest gap between two turns of its event loop
//      (target: none over 50 ms).

#include "experts/expertprocess.h"
#include "experts/replayaccount.h"
#include "tester/testeroptimiser.h"
#include "tester/testerrunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QList<Candle> minuteBars(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<Candle> bars;
    bars.reserve(n);
    const qint64 start = 1767571200000; // 2026-01-05T00:00:00Z
    double price = 1.1;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        price *= 1.0 + (random.generateDouble() - 0.5) * 0.0008;
        const double high = std::max(open, price) * (1 + random.generateDouble() * 0.0002);
        const double low = std::min(open, price) * (1 - random.generateDouble() * 0.0002);
        bars.append(Candle{start + i * 60000, open, high, low, price, 50});
    }
    return bars;
}

TesterSettings settingsFor(const QString &path)
{
    TesterSettings s;
    s.expertPath = path;
    s.symbol = QStringLiteral("EURUSD");
    s.timeframe = QStringLiteral("1m");
    s.spreadPoints = 10;
    s.rules = TesterRules{10, 5, 10, 0};
    return s;
}

TesterReport runOnce(const TesterSettings &settings, const QList<Candle> &bars, qint64 *ms,
                     qint64 *longestStallMs)
{
    TesterRunner runner;
    TesterReport out;
    bool done = false;
    QObject::connect(&runner, &TesterRunner::finished, &runner,
                     [&](const TesterReport &report, bool) {
                         out = report;
                         done = true;
                     });
    // A timer every 5 ms: the gap between two of its turns is how long the loop was held.
    QElapsedTimer beat;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, &probe,
                     [&] { longest = std::max(longest, beat.restart()); });
    QElapsedTimer clock;
    clock.start();
    beat.start();
    probe.start();
    runner.start(settings, bars);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    *ms = clock.elapsed();
    if (longestStallMs)
        *longestStallMs = longest;
    return out;
}

// MA_Cross written out natively: the same exponential averages of closed bars (seeded with
// the mean of the first period closes), the same cross test on every replayed price, the same
// orders on the same account.
qint64 nativeLoop(const TesterSettings &settings, const QList<Candle> &bars, int *tradesOut)
{
    const int fast = 10;
    const int slow = 30;
    QElapsedTimer clock;
    clock.start();
    ReplayAccount account(settings, 60000);
    std::vector<double> closes;
    closes.reserve(std::size_t(bars.size()));
    std::vector<double> emaFast;
    std::vector<double> emaSlow;
    auto extend = [&closes](std::vector<double> &ema, int period) {
        // Values of closed bars period-1 .. closes.size()-2.
        const std::size_t lastClosed = closes.size() >= 2 ? closes.size() - 2 : 0;
        if (closes.size() < std::size_t(period) + 1)
            return;
        const double k = 2.0 / (period + 1);
        if (ema.empty()) {
            double sum = 0;
            for (int i = 0; i < period; ++i)
                sum += closes[std::size_t(i)];
            ema.push_back(sum / period);
        }
        while (std::size_t(period) - 1 + ema.size() - 1 < lastClosed) {
            const std::size_t index = std::size_t(period) - 1 + ema.size();
            ema.push_back(k * closes[index] + (1 - k) * ema.back());
        }
    };
    auto at = [](const std::vector<double> &ema, int period, std::size_t bar) {
        return ema[bar - std::size_t(period - 1)];
    };
    const double point = 0.00001;
    for (const Candle &bar : bars) {
        const std::array<double, 4> path = ReplayAccount::path(bar);
        account.replayBar(bar, [&](int index) {
            if (index == 0)
                closes.push_back(path[0]);
            else
                closes.back() = path[std::size_t(index)];
            const std::size_t n = closes.size();
            if (n < std::size_t(slow) + 2)
                return;
            extend(emaFast, fast);
            extend(emaSlow, slow);
            const double f1 = at(emaFast, fast, n - 2);
            const double s1 = at(emaSlow, slow, n - 2);
            const double f2 = at(emaFast, fast, n - 3);
            const double s2 = at(emaSlow, slow, n - 3);
            if (f2 <= s2 && f1 > s1 && account.openCount() == 0)
                account.marketOrder(true, 0.1, account.bid() - 300 * point,
                                    account.ask() + 600 * point, nullptr);
            else if (f2 >= s2 && f1 < s1 && account.openCount() > 0)
                account.closeAll(TesterTrade::Reason::Expert);
        });
    }
    account.finish(TesterTrade::Reason::End);
    *tradesOut = int(account.trades().size());
    return std::max<qint64>(clock.nsecsElapsed(), 1);
}

qint64 optimiseFor(const TesterSettings &settings, const QList<Candle> &bars, int workers,
                   int tests)
{
    TesterOptimiser optimiser;
    optimiser.setWorkers(workers);
    bool done = false;
    QObject::connect(&optimiser, &TesterOptimiser::finished, &optimiser,
                     [&](const QList<TesterResultRow> &, bool, const QString &error) {
                         if (!error.isEmpty())
                             std::printf("  optimisation failed: %s\n", qPrintable(error));
                         done = true;
                     });
    QElapsedTimer clock;
    clock.start();
    optimiser.start(settings, {{QStringLiteral("fast"), 5, 5.0 + tests - 1, 1}}, bars);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    ExpertProcess::setProgram(QStringLiteral(KORVANE_EXPERT_PROGRAM));
    const QString path = settingsDir.filePath(QStringLiteral("MA_Cross.js"));
    QFile::copy(QStringLiteral(":/examples/MA_Cross.js"), path);
    const TesterSettings settings = settingsFor(path);

    std::printf("Strategy Tester\n");
    const QList<Candle> bars = minuteBars(100000, 7);
    qint64 ms = 0;
    qint64 stall = 0;
    const TesterReport report = runOnce(settings, bars, &ms, &stall);
    if (!report.error.isEmpty())
        std::printf("  the run failed: %s\n", qPrintable(report.error));
    // The same run with an expert that has no OnTick: starting the process, loading the
    // script, handing over the bars and the replay's own account, without the strategy.
    const QString idle = settingsDir.filePath(QStringLiteral("Idle.js"));
    QFile idleFile(idle);
    if (idleFile.open(QIODevice::WriteOnly))
        idleFile.write("var Inputs = { fast: 1 };\n");
    idleFile.close();
    qint64 idleMs = 0;
    runOnce(settingsFor(idle), bars, &idleMs, nullptr);
    int nativeTrades = 0;
    qint64 nativeNs = nativeLoop(settings, bars, &nativeTrades);
    for (int i = 0; i < 2; ++i)
        nativeNs = std::min(nativeNs, nativeLoop(settings, bars, &nativeTrades));
    const double ratio = double(ms) * 1e6 / double(nativeNs);
    std::printf("  MA_Cross, 100000 M1 bars (400000 prices): %lld ms, %d trades (target < 5000 "
                "ms) %s\n",
                static_cast<long long>(ms), report.figures.trades, ms < 5000 ? "ok" : "MISSED");
    std::printf("  native loop of the same strategy: %.1f ms, %d trades; ratio %.1fx (target < "
                "50x) %s\n",
                double(nativeNs) / 1e6, nativeTrades, ratio, ratio < 50 ? "ok" : "MISSED");
    const double strategyRatio = double(std::max<qint64>(ms - idleMs, 1)) * 1e6 / double(nativeNs);
    std::printf("  of which the run without the strategy (process, script, bars, account): %lld "
                "ms; the strategy alone %lld ms, %.1fx the native loop\n",
                static_cast<long long>(idleMs), static_cast<long long>(ms - idleMs), strategyRatio);
    std::printf("  GUI thread during the run: longest stall %lld ms (target <= 50 ms) %s\n",
                static_cast<long long>(stall), stall <= 50 ? "ok" : "MISSED");

    const int cores = argc > 1 ? QByteArray(argv[1]).toInt() : QThread::idealThreadCount();
    const QList<Candle> shortBars = minuteBars(20000, 11);
    const int perWorker = 3;
    const qint64 one = optimiseFor(settings, shortBars, 1, perWorker);
    const qint64 many = optimiseFor(settings, shortBars, cores, perWorker * cores);
    const double oneRate = perWorker * 1000.0 / double(std::max<qint64>(one, 1));
    const double manyRate = perWorker * cores * 1000.0 / double(std::max<qint64>(many, 1));
    const double speedUp = manyRate / oneRate;
    std::printf("  optimisation, 20000 M1 bars a test: 1 worker %.2f tests/s, %d workers %.2f "
                "tests/s: %.2fx (target >= %.2fx) %s\n",
                oneRate, cores, manyRate, speedUp, 0.8 * cores,
                speedUp >= 0.8 * cores ? "ok" : "MISSED");
    return 0;
}
