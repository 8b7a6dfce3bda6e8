#pragma once

#include "experts/testerreport.h"
#include "experts/testersettings.h"
#include "market/candle.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class TesterHistory;

// One test, as the pane and the command line run it: loads the history (through the
// session's TesterHistory), runs the expert over it in an expert process of its own, under the
// same limits as live experts, and hands back the report. Nothing runs on the caller's thread
// but the reading of the process's answers.
class TesterRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterRunner)

public:
    explicit TesterRunner(QObject *parent = nullptr);
    ~TesterRunner() override;

    // Loads the history of the settings' period, then runs. Without a history source the
    // run fails at once.
    void start(const TesterSettings &settings, TesterHistory *history);
    // Runs over the given bars (oldest first, all closed).
    void start(const TesterSettings &settings, const QList<Candle> &bars);
    // Ends the run: finished() with the partial report follows within 100 ms.
    void stop();
    bool isRunning() const;

signals:
    // While the replay runs, a few times a second: bars replayed of all, and the estimated
    // time left in ms (-1 until it can be estimated).
    void progress(qint64 barsDone, qint64 barsTotal, qint64 msLeft);
    // Exactly once per start(). partial: stopped before the end (or the process ended early);
    // report.error says why a run could not run at all.
    void finished(const TesterReport &report, bool partial);

private:
    struct Private;
    void run(const QList<Candle> &bars);
    void finish(const TesterReport &report);

    std::unique_ptr<Private> d;
};
