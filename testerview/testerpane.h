#pragma once

#include "experts/testerreport.h"
#include "market/candle.h"
#include "tester/testeroptimiser.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TesterHistory;
class TesterOptimisationView;
class TesterReportView;
class TesterRunner;
class TesterSettingsForm;

// The Strategy Tester: the settings of a test, "Start" and "Stop" with the progress of the run
// (bars done and the time left), the report of the last test and the optimisation. Runs happen
// in expert processes; this pane only shows what they report, so the terminal stays responsive.
class TesterPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterPane)

public:
    explicit TesterPane(QWidget *parent = nullptr);
    ~TesterPane() override;

    // The session's history of tests; not owned.
    void setHistory(TesterHistory *history);

    TesterSettingsForm *form() const { return m_form; }
    TesterReportView *reportView() const { return m_report; }
    TesterOptimisationView *optimisationView() const { return m_optimisation; }
    TesterRunner *runner() const { return m_runner; }
    TesterOptimiser *optimiser() const { return m_optimiser; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QTabWidget *tabs() const { return m_tabs; }
    bool isRunning() const;

public slots:
    void start();
    void stop();
    void optimise(const QList<TesterInputRange> &ranges);
    // Runs one combination of an optimisation again as a single test.
    void runAgain(const TesterResultRow &row);

signals:
    void showOnChartRequested(const TesterReport &report);
    // A test or an optimisation started or ended.
    void runningChanged(bool running);

private:
    void setRunning(bool running);
    void onProgress(qint64 done, qint64 total, qint64 msLeft);
    void onFinished(const TesterReport &report, bool partial);
    void onOptimisationFinished(const QList<TesterResultRow> &rows, bool partial,
                                const QString &error);
    void showError(const QString &text);

    QPointer<TesterHistory> m_history;
    TesterRunner *m_runner = nullptr;
    TesterOptimiser *m_optimiser = nullptr;
    TesterSettingsForm *m_form = nullptr;
    TesterReportView *m_report = nullptr;
    TesterOptimisationView *m_optimisation = nullptr;
    QTabWidget *m_tabs = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    bool m_running = false;
    bool m_optimising = false;
    // Each optimisation's history is asked for once; a late answer of an abandoned one is
    // dropped by its number.
    int m_optimisationRequest = 0;
    // What the last optimisation ran on, so that a result runs again on the same bars and
    // gives the same figures, however the history moved on since.
    TesterSettings m_optimisedSettings;
    QList<Candle> m_optimisedBars;
};
