/*
 * Carries one test from settings to report. The bars come from a TesterHistory or from the caller;
 * run() reads the script, applies the inputs and hands both to a TesterProcess, whose progress and
 * report are passed on. Failures on the way also end in finish(), which emits once per start()
 * because it clears the running flag first.
 */
#include "tester/testerrunner.h"

#include "tester/testerhistory.h"
#include "tester/testerinputs.h"
#include "tester/testerprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

constexpr qsizetype maxScriptBytes = qsizetype{16} * 1024 * 1024;

} // namespace

struct TesterRunner::Private
{
    TesterSettings settings;
    // Null while the history loads, which is how stop() tells the two phases apart.
    QPointer<TesterProcess> process;
    QElapsedTimer clock;
    qint64 barsTotal = 0;
    bool running = false;
    bool stopRequested = false;
    // Raised by every start and by a stop during loading, to recognise outdated history answers.
    quint64 generation = 0;
};

TesterRunner::TesterRunner(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

TesterRunner::~TesterRunner() = default;

void TesterRunner::start(const TesterSettings &settings, TesterHistory *history)
{
    if (d->running)
        return;
    d->settings = settings;
    d->running = true;
    d->stopRequested = false;
    const quint64 generation = ++d->generation;
    if (!history) {
        TesterReport report;
        report.settings = settings;
        report.error = tr("no history to test on");
        return finish(report);
    }
    history->load(settings.symbol, settings.timeframe, settings.period, this,
                  [this, generation](const QList<Candle> &bars, const QString &error) {
                      // If a run started as generation 1 is stopped (2) and another started (3),
                      // the answer for 1 is ignored even though a run is active.
                      if (generation != d->generation || !d->running)
                          return;
                      if (d->stopRequested || !error.isEmpty()) {
                          TesterReport report;
                          report.settings = d->settings;
                          report.partial = d->stopRequested;
                          report.error = error;
                          return finish(report);
                      }
                      run(bars);
                  });
}

void TesterRunner::start(const TesterSettings &settings, const QList<Candle> &bars)
{
    if (d->running)
        return;
    d->settings = settings;
    d->running = true;
    d->stopRequested = false;
    ++d->generation;
    run(bars);
}

void TesterRunner::run(const QList<Candle> &bars)
{
    TesterReport report;
    report.settings = d->settings;
    report.expertName = QFileInfo(d->settings.expertPath).completeBaseName();
    report.barsTotal = bars.size();
    // Stands until the first progress frame, so a run that fails earlier shows the deposit
    // unchanged.
    report.finalBalance = d->settings.initialDeposit;
    if (!bars.isEmpty()) {
        report.firstBarTime = bars.first().time;
        report.lastBarTime = bars.last().time;
    }
    QString source = d->settings.expertSource;
    if (source.isEmpty()) {
        QFile file(d->settings.expertPath);
        // Only a regular file: a pipe or device there would hold the caller on open or read.
        if (!QFileInfo(d->settings.expertPath).isFile() ||
            !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            report.error = tr("Cannot open %1").arg(d->settings.expertPath);
            return finish(report);
        }
        if (file.size() > maxScriptBytes) {
            report.error = tr("%1 is larger than %2 MB")
                               .arg(d->settings.expertPath)
                               .arg(maxScriptBytes / (qsizetype{1024} * 1024));
            return finish(report);
        }
        source = QString::fromUtf8(file.read(maxScriptBytes));
    }
    if (report.expertName.isEmpty())
        report.expertName = tr("Expert");
    QString error;
    const QString applied = TesterInputs::apply(source, d->settings.inputs, &error);
    if (!error.isEmpty()) {
        report.error = error;
        return finish(report);
    }
    // Checked after the script and its inputs, so their errors are reported first.
    if (bars.isEmpty()) {
        report.error = tr("no bars in the period");
        return finish(report);
    }
    // Only the report gets the changed script; d->settings keeps what the caller gave, for the
    // final report.
    report.settings.expertSource = applied;

    auto *process = new TesterProcess(this);
    // Set before process->start(), which may already end in finish(), where it is cleared again.
    d->process = process;
    d->barsTotal = bars.size();
    d->clock.start();
    connect(process, &TesterProcess::progress, this, [this](qint64 done) {
        qint64 left = -1;
        const qint64 elapsed = d->clock.elapsed();
        // The first 200 ms are too short to judge the speed by. Later, 250 of 1000 bars in 500 ms
        // give 500 * 750 / 250 = 1500 ms left.
        if (done > 0 && elapsed > 200)
            left = elapsed * (d->barsTotal - done) / done;
        emit progress(done, d->barsTotal, left);
    });
    connect(process, &TesterProcess::finished, this, [this, process](const TesterReport &r) {
        process->deleteLater();
        TesterReport out = r;
        // The settings as the caller gave them: the source only when they held it.
        out.settings = d->settings;
        finish(out);
    });
    process->start(report, bars);
}

void TesterRunner::stop()
{
    if (!d->running)
        return;
    d->stopRequested = true;
    // With a process running, finished() comes later with its partial report; without one, it is
    // emitted before stop() returns.
    if (d->process) {
        d->process->stop();
        return;
    }
    // Still loading the history: the run ends now, and the history's answer is not waited for.
    ++d->generation;
    TesterReport report;
    report.settings = d->settings;
    report.partial = true;
    finish(report);
}

bool TesterRunner::isRunning() const
{
    return d->running;
}

void TesterRunner::finish(const TesterReport &report)
{
    if (!d->running)
        return;
    // Both are reset before the signal, so a receiver may start the next run from it. The old
    // process is deleted only later, and a stop() during the next loading must not reach it.
    d->running = false;
    d->process = nullptr;
    emit finished(report, report.partial);
}
