#include "tester/testerrunner.h"

#include "tester/testerhistory.h"

struct TesterRunner::Private
{
    TesterSettings settings;
    bool running = false;
};

TesterRunner::TesterRunner(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

TesterRunner::~TesterRunner() = default;

void TesterRunner::start(const TesterSettings &settings, TesterHistory *)
{
    d->settings = settings;
    run({});
}

void TesterRunner::start(const TesterSettings &settings, const QList<Candle> &bars)
{
    d->settings = settings;
    run(bars);
}

void TesterRunner::run(const QList<Candle> &)
{
    TesterReport report;
    report.settings = d->settings;
    report.error = tr("not built yet");
    finish(report);
}

void TesterRunner::stop() {}

bool TesterRunner::isRunning() const
{
    return d->running;
}

void TesterRunner::finish(TesterReport report)
{
    d->running = false;
    emit finished(report, report.partial);
}
