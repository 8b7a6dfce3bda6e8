/*
 * Tests the combinations of one slice of an input grid, each in a TesterProcess of its own.
 * start() checks the ranges and the script, frames the bars once and calls startNext(), which
 * fills one free worker slot and queues itself for the next. A finished run frees its slot, leaves
 * a row and queues startNext() again; the call that finds the slots empty and no work to hand out
 * sorts the rows and emits finished(). The static functions number the grid, so slices made apart
 * can be merged by index.
 */
#include "tester/testeroptimiser.h"

#include "tester/testerinputs.h"
#include "tester/testerprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

struct TesterOptimiser::Private
{
    int workers = 0;
    bool running = false;
    // Once set, no further index is handed out and runs cut short leave no row.
    bool stopping = false;
    TesterSettings base;
    QList<TesterInputRange> ranges;
    qint64 barCount = 0;
    QList<QByteArray> frames; // the bars, framed once for every process
    QString source;
    QList<qint64> indices; // of this slice, in order
    // Position in indices, not a grid index, of the next combination to hand out.
    qsizetype next = 0;
    QList<TesterResultRow> rows;
    QList<TesterProcess *> busy; // by worker slot; nullptr when free
    QElapsedTimer clock;
};

QList<double> TesterInputRange::values(int maxValues) const
{
    QList<double> out;
    // Written as !(step > 0) so that a NaN step is refused too.
    if (!(step > 0) || to < from)
        return out;
    for (qint64 i = 0; i < maxValues; ++i) {
        // Multiplied out instead of summed step by step, so rounding errors do not pile up. From 0
        // to 0.3 by 0.1, the last value comes out slightly above 0.3 and only the slack below lets
        // it in.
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

// Defined here because unique_ptr needs the complete Private to delete it.
TesterOptimiser::~TesterOptimiser() = default;

qint64 TesterOptimiser::combinations(const QList<TesterInputRange> &ranges)
{
    // Without ranges the grid is a single combination: the base settings as they are.
    if (ranges.isEmpty())
        return 1;
    qint64 n = 1;
    for (const TesterInputRange &r : ranges) {
        const qint64 k = r.values().size();
        if (k == 0)
            return 0;
        // Compared by division before multiplying, so n cannot overflow. With n = 1000 and k =
        // 1001 the limit is 1000000 / 1001 = 999 and the result is -1; with k = 1000 the product
        // is exactly the maximum and passes.
        if (n > maxCombinations / k)
            return -1;
        n *= k;
    }
    return n;
}

// Reads index as a number whose digits are positions in the ranges, the last range being the
// lowest digit. For ranges of 2 and 3 values, index 4 gives 4 % 3 = 1 for the last and 4 / 3 = 1
// for the first: the second value of both.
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
    // Sorting brings equal indices together, which std::unique needs. Being stable, it keeps the
    // row of the earliest slice in front, and that is the one kept.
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
    d->workers = std::max(0, workers);
}

int TesterOptimiser::workers() const
{
    // At least one slot, since without one no run could ever start. start() sizes the slots from
    // this, so a change during an optimisation counts from the next one.
    return d->workers > 0 ? d->workers : std::max(1, QThread::idealThreadCount());
}

void TesterOptimiser::start(const TesterSettings &base, const QList<TesterInputRange> &ranges,
                            const QList<Candle> &bars, int slice, int slices)
{
    if (d->running)
        return;
    // A refused start emits finished() before start() returns and leaves the state untouched, so
    // receivers must be connected beforehand.
    auto fail = [this](const QString &error) { emit finished({}, false, error); };
    const qint64 total = combinations(ranges);
    if (total == 0)
        return fail(tr("A range has no values: its step must be above 0 and its end not below "
                       "its start"));
    if (total < 0)
        return fail(tr("More than %1 combinations").arg(maxCombinations));
    if (slices < 1 || slice < 0 || slice >= slices)
        return fail(tr("Slice %1 of %2 does not exist").arg(slice).arg(slices));
    if (bars.isEmpty())
        return fail(tr("no bars in the period"));
    QString source = base.expertSource;
    if (source.isEmpty()) {
        QFile file(base.expertPath);
        if (!QFileInfo(base.expertPath).isFile() || !file.open(QIODevice::ReadOnly))
            return fail(tr("Cannot open %1").arg(base.expertPath));
        source = QString::fromUtf8(file.read(qsizetype{16} * 1024 * 1024));
    }
    // Every range must name a declared number: checked once, not in every run.
    const TesterInputs::Declared declared = TesterInputs::parse(source);
    if (!declared.error.isEmpty())
        return fail(declared.error);
    for (const TesterInputRange &r : ranges) {
        const auto it = std::find_if(declared.inputs.cbegin(), declared.inputs.cend(),
                                     [&r](const TesterInput &i) { return i.name == r.name; });
        if (it == declared.inputs.cend())
            return fail(tr("The expert declares no input \"%1\"").arg(r.name));
        // The grid holds doubles only, so a text or boolean input cannot take its values.
        if (!it->value.isDouble())
            return fail(tr("Input \"%1\" is not a number").arg(r.name));
    }

    d->running = true;
    d->stopping = false;
    d->base = base;
    d->ranges = ranges;
    d->barCount = bars.size();
    d->frames = TesterProcess::barFrames(bars);
    d->source = source;
    d->indices.clear();
    // Slice 1 of 3 over 8 combinations takes 1, 4 and 7. A slice number beyond the grid takes
    // none, and the optimisation then finishes at once with no rows.
    for (qint64 i = slice; i < total; i += slices)
        d->indices.append(i);
    d->next = 0;
    d->rows.clear();
    d->busy = QList<TesterProcess *>(workers(), nullptr);
    d->clock.start();
    startNext();
}

void TesterOptimiser::startNext()
{
    // Several queued calls can be pending when the last run ends; the surplus ones stop here.
    if (!d->running)
        return;
    for (int w = 0; w < d->busy.size(); ++w) {
        if (d->busy.at(w) || d->stopping || d->next >= d->indices.size())
            continue;
        const qint64 index = d->indices.at(d->next++);
        TesterSettings settings = d->base;
        QList<TesterInput> inputs = settings.inputs;
        // The range's value replaces one of the same name from the base, so an input is never
        // listed twice.
        for (const TesterInput &c : combination(d->ranges, index)) {
            inputs.removeIf([&c](const TesterInput &i) { return i.name == c.name; });
            inputs.append(c);
        }
        settings.inputs = inputs;
        QString error;
        const QString source = TesterInputs::apply(d->source, inputs, &error);
        TesterReport report;
        report.settings = settings;
        report.settings.expertSource = source;
        report.expertName = QFileInfo(settings.expertPath).completeBaseName();
        report.barsTotal = d->barCount;
        if (!error.isEmpty()) {
            TesterResultRow row;
            row.index = index;
            row.inputs = combination(d->ranges, index);
            row.error = error;
            d->rows.append(row);
            emit rowFinished(row);
            continue;
        }
        auto *process = new TesterProcess(this);
        // The slot is taken and the signal connected before start(), because a process that cannot
        // be started may emit finished() from within that call.
        d->busy[w] = process;
        connect(process, &TesterProcess::finished, this,
                [this, w, process, index](const TesterReport &r) {
                    // Deleted later because the process is still emitting this signal.
                    process->deleteLater();
                    d->busy[w] = nullptr;
                    TesterResultRow row;
                    row.index = index;
                    row.inputs = combination(d->ranges, index);
                    row.figures = r.figures;
                    row.verdict = r.verdict;
                    row.error = r.partial && d->stopping ? QString() : r.error;
                    // A run cut short by stop() is dropped, as its figures cover only part of the
                    // bars. One that broke off by itself keeps its row, with the error.
                    if (!(r.partial && d->stopping)) {
                        d->rows.append(row);
                        emit rowFinished(row);
                    }
                    onRunFinished(w, r);
                });
        process->start(report, d->frames);
        // One process started per turn of the event loop: starting every worker at once would
        // hold the loop for as long as all of them take to start.
        QMetaObject::invokeMethod(this, &TesterOptimiser::startNext, Qt::QueuedConnection);
        return;
    }
    if (std::all_of(d->busy.cbegin(), d->busy.cend(), [](TesterProcess *p) { return !p; }) &&
        (d->stopping || d->next >= d->indices.size())) {
        // Cleared before the signal, so a receiver may start the next optimisation right from it;
        // the rows are sent from a local copy for the same reason.
        d->running = false;
        QList<TesterResultRow> rows = d->rows;
        std::sort(rows.begin(), rows.end(), [](const TesterResultRow &a, const TesterResultRow &b) {
            return a.index < b.index;
        });
        // A stop that came when every row was already in does not make the result partial.
        const bool partial = d->stopping && rows.size() < d->indices.size();
        d->frames.clear();
        emit finished(rows, partial, QString());
    }
}

void TesterOptimiser::onRunFinished(int, const TesterReport &)
{
    const qint64 done = d->rows.size();
    const qint64 total = d->indices.size();
    const qint64 elapsed = d->clock.elapsed();
    // Assumes the remaining runs take as long as the finished ones: 20 of 100 rows after 30 s
    // leave 30 * 80 / 20 = 120 s. Without a row there is nothing to go by, hence -1.
    emit progress(done, total, done > 0 ? elapsed * (total - done) / done : -1);
    // Started from the event loop, so a run that ends at once cannot nest the next ones.
    QMetaObject::invokeMethod(this, &TesterOptimiser::startNext, Qt::QueuedConnection);
}

void TesterOptimiser::stop()
{
    if (!d->running)
        return;
    d->stopping = true;
    for (TesterProcess *p : std::as_const(d->busy)) {
        if (p)
            p->stop();
    }
    QMetaObject::invokeMethod(this, &TesterOptimiser::startNext, Qt::QueuedConnection);
}

bool TesterOptimiser::isRunning() const
{
    return d->running;
}
