#include "tester/testeroptimiser.h"

struct TesterOptimiser::Private
{
    int workers = 0;
    bool running = false;
};

QList<double> TesterInputRange::values(int maxValues) const
{
    QList<double> out;
    if (!(step > 0) || to < from)
        return out;
    for (qint64 i = 0; i < maxValues; ++i) {
        const double v = from + static_cast<double>(i) * step;
        // A little slack, so that 0.1 steps reach their end despite rounding.
        if (v > to + step * 1e-9)
            break;
        out.append(v);
    }
    return out;
}

TesterOptimiser::TesterOptimiser(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
}

TesterOptimiser::~TesterOptimiser() = default;

qint64 TesterOptimiser::combinations(const QList<TesterInputRange> &ranges)
{
    if (ranges.isEmpty())
        return 1;
    qint64 n = 1;
    for (const TesterInputRange &r : ranges) {
        const qint64 k = r.values().size();
        if (k == 0)
            return 0;
        if (n > maxCombinations / k)
            return -1;
        n *= k;
    }
    return n;
}

QList<TesterInput> TesterOptimiser::combination(const QList<TesterInputRange> &ranges, qint64 index)
{
    QList<TesterInput> out(ranges.size());
    for (qsizetype i = ranges.size() - 1; i >= 0; --i) {
        const QList<double> values = ranges.at(i).values();
        const qint64 k = values.size();
        out[i] = TesterInput{ranges.at(i).name, k > 0 ? values.at(index % k) : 0.0};
        index = k > 0 ? index / k : 0;
    }
    return out;
}

QList<TesterResultRow> TesterOptimiser::merge(const QList<QList<TesterResultRow>> &slices)
{
    QList<TesterResultRow> out;
    for (const QList<TesterResultRow> &slice : slices)
        out.append(slice);
    std::stable_sort(
        out.begin(), out.end(),
        [](const TesterResultRow &a, const TesterResultRow &b) { return a.index < b.index; });
    auto last =
        std::unique(out.begin(), out.end(), [](const TesterResultRow &a, const TesterResultRow &b) {
            return a.index == b.index;
        });
    out.erase(last, out.end());
    return out;
}

void TesterOptimiser::setWorkers(int workers)
{
    d->workers = workers;
}

int TesterOptimiser::workers() const
{
    return d->workers;
}

void TesterOptimiser::start(const TesterSettings &, const QList<TesterInputRange> &,
                            const QList<Candle> &, int, int)
{
    emit finished({}, false, tr("not built yet"));
}

void TesterOptimiser::stop() {}

bool TesterOptimiser::isRunning() const
{
    return d->running;
}

void TesterOptimiser::startNext() {}

void TesterOptimiser::onRunFinished(int, const TesterReport &) {}
