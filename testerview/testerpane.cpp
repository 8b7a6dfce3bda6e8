/*
 * Drives one run at a time, either a single test or an optimisation, and shows its progress and
 * outcome. Settings are read from the form and go to the runner, or to the optimiser once the bars
 * of history have arrived. Both report through signals: progress shares one slot, while each kind
 * of end has its own. m_running keeps a second run from starting and m_optimising tells which kind
 * is under way, so both flags are set before the work is launched. The settings and bars of an
 * optimisation are kept, so that a chosen result can be tested again on them.
 */
#include "testerview/testerpane.h"

#include "tester/testerhistory.h"
#include "tester/testerrunner.h"
#include "testerview/testeroptimisationview.h"
#include "testerview/testerreportview.h"
#include "testerview/testerresultsmodel.h"
#include "testerview/testersettingsform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Gives minutes:seconds, or hours:minutes:seconds from 3600 seconds up; the leading part is not
// padded.
QString duration(qint64 ms)
{
    // Rounds up, so that 1 ms still shows as 0:01 and 0:00 means no time at all: 61,500 ms becomes
    // 62 seconds, "1:02".
    const qint64 seconds = (ms + 999) / 1000;
    // For 3725 seconds the parts are 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as
    // "1:02:05".
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The locale is fixed, so digits are grouped the same way whatever the system's settings: 12500
// becomes "12,500".
QString count(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

} // namespace

TesterPane::TesterPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("testerPane"));
    m_runner = new TesterRunner(this);
    m_optimiser = new TesterOptimiser(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("testerTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_form = new TesterSettingsForm(scroll);
    scroll->setWidget(m_form);
    m_tabs->addTab(scroll, tr("Settings"));
    m_report = new TesterReportView(m_tabs);
    m_tabs->addTab(m_report, tr("Report"));
    m_optimisation = new TesterOptimisationView(m_tabs);
    m_tabs->addTab(m_optimisation, tr("Optimisation"));
    layout->addWidget(m_tabs, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 4);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("testerProgress"));
    m_progress->setAccessibleName(tr("Progress of the test"));
    // The scale is thousandths of the run, as onProgress computes them; the two have to change
    // together.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_status = new QLabel(tr("Ready"), this);
    m_status->setObjectName(QStringLiteral("testerStatus"));
    // Read out by its text; the description says what the text is.
    m_status->setAccessibleDescription(tr("Tester status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_start = new QPushButton(tr("Start"), this);
    m_start->setObjectName(QStringLiteral("testerStart"));
    m_start->setAccessibleName(tr("Start the test"));
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("testerStop"));
    m_stop->setAccessibleName(tr("Stop the run"));
    m_stop->setEnabled(false);
    bar->addWidget(m_progress, 1);
    bar->addWidget(m_status, 2);
    bar->addWidget(m_start);
    bar->addWidget(m_stop);
    layout->addLayout(bar);

    connect(m_start, &QPushButton::clicked, this, &TesterPane::start);
    connect(m_stop, &QPushButton::clicked, this, &TesterPane::stop);
    // The runner and the optimiser share this slot; m_optimising picks the unit, bars or tests.
    connect(m_runner, &TesterRunner::progress, this, &TesterPane::onProgress);
    connect(m_runner, &TesterRunner::finished, this, &TesterPane::onFinished);
    connect(m_optimiser, &TesterOptimiser::progress, this, &TesterPane::onProgress);
    // Finished rows go straight into the model, so the table fills while the optimisation is still
    // running.
    connect(m_optimiser, &TesterOptimiser::rowFinished, m_optimisation->results(),
            &TesterResultsModel::append);
    connect(m_optimiser, &TesterOptimiser::finished, this, &TesterPane::onOptimisationFinished);
    connect(m_optimisation, &TesterOptimisationView::optimiseRequested, this,
            &TesterPane::optimise);
    connect(m_optimisation, &TesterOptimisationView::rowActivated, this, &TesterPane::runAgain);
    connect(m_report, &TesterReportView::showOnChartRequested, this,
            &TesterPane::showOnChartRequested);
    connect(m_form, &TesterSettingsForm::declaredInputsChanged, this,
            [this] { m_optimisation->setDeclared(m_form->declaredInputs()); });
    // The connection above carries later changes only, so the inputs the form already declares are
    // handed over once here.
    m_optimisation->setDeclared(m_form->declaredInputs());
}

// The runner, the optimiser and the widgets have Qt parents that delete them, so nothing is
// released by hand.
TesterPane::~TesterPane() = default;

// Held in a QPointer, which turns null when the history is destroyed; optimise tests for that
// before loading.
void TesterPane::setHistory(TesterHistory *history)
{
    m_history = history;
}

bool TesterPane::isRunning() const
{
    return m_running;
}

// The one place that switches the controls between idle and busy. The form is locked during a run,
// so the settings on show stay those it was started with. Calls that change nothing return early,
// so runningChanged is emitted for real changes only.
void TesterPane::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_optimisation->setBusy(running);
    m_form->setEnabled(!running);
    emit runningChanged(running);
}

void TesterPane::showError(const QString &text)
{
    m_status->setText(text);
    m_progress->setValue(0);
}

void TesterPane::start()
{
    if (m_running)
        return;
    QString error;
    const std::optional<TesterSettings> settings = m_form->settings(&error);
    if (!settings) {
        showError(error);
        return;
    }
    m_optimising = false;
    m_progress->setValue(0);
    m_status->setText(tr("Loading the history of %1...").arg(settings->symbol));
    // Has to come before the runner starts: an immediate answer reaches onFinished, which sets the
    // pane idle again, and marking it busy after that would leave it busy with no run.
    setRunning(true);
    // The runner may answer at once (a test that cannot run).
    m_runner->start(*settings, m_history.data());
}

// For a run in progress this only asks; the pane stays busy until onFinished or
// onOptimisationFinished arrives. An optimisation still waiting for its history has nothing to
// stop, so it is ended here directly, as partial, with no rows and no error.
void TesterPane::stop()
{
    if (!m_running)
        return;
    m_status->setText(tr("Stopping..."));
    if (m_optimising) {
        ++m_optimisationRequest; // a history still on its way starts nothing
        if (m_optimiser->isRunning())
            m_optimiser->stop();
        else
            onOptimisationFinished({}, true, QString());
    } else {
        m_runner->stop();
    }
}

void TesterPane::optimise(const QList<TesterInputRange> &ranges)
{
    if (m_running)
        return;
    QString error;
    const std::optional<TesterSettings> settings = m_form->settings(&error);
    if (!settings) {
        showError(error);
        return;
    }
    // The checks come before the results are reset, so a refused request leaves the earlier table
    // in place.
    if (ranges.isEmpty() || TesterOptimiser::combinations(ranges) <= 0) {
        showError(tr("Give each input to optimise a range with a step above 0."));
        return;
    }
    if (!m_history) {
        showError(tr("The tester has no history of prices."));
        return;
    }
    QStringList names;
    for (const TesterInputRange &range : ranges)
        names.append(range.name);
    m_optimisation->results()->reset(names);
    m_optimising = true;
    m_progress->setValue(0);
    m_status->setText(tr("Loading the history of %1...").arg(settings->symbol));
    setRunning(true);
    // The callback keeps this number and compares it when the bars arrive. If stop raised the
    // counter from 4 to 5 meanwhile, the answer to request 4 is dropped.
    const int request = ++m_optimisationRequest;
    // The settings and ranges are captured by value, because the bars may arrive after this method
    // has returned.
    m_history->load(settings->symbol, settings->timeframe, settings->period, this,
                    [this, request, settings = *settings, ranges](const QList<Candle> &bars,
                                                                  const QString &loadError) {
                        if (request != m_optimisationRequest)
                            return;
                        // No bars without a message is a failure too, and gets a text of its own;
                        // an empty error would be reported as a finished optimisation.
                        if (!loadError.isEmpty() || bars.isEmpty()) {
                            onOptimisationFinished(
                                {}, false,
                                loadError.isEmpty() ? tr("No history for this period") : loadError);
                            return;
                        }
                        m_status->setText(tr("Optimising %1 combinations...")
                                              .arg(count(TesterOptimiser::combinations(ranges))));
                        // Stored only once there are bars to run on, and before the optimiser
                        // starts, so the rows it delivers match what runAgain will use.
                        m_optimisedSettings = settings;
                        m_optimisedBars = bars;
                        m_optimiser->start(settings, ranges, bars);
                    });
}

void TesterPane::runAgain(const TesterResultRow &row)
{
    if (m_running)
        return;
    // The form is given the combination as well, so it shows what is being tested, and start below
    // reads the values from it.
    m_form->setInputValues(row.inputs);
    // With no bars kept from an optimisation, this becomes an ordinary test with the form's
    // settings and freshly loaded history.
    if (m_optimisedBars.isEmpty()) {
        start();
        return;
    }
    TesterSettings settings = m_optimisedSettings;
    for (const TesterInput &input : row.inputs) {
        // Each input of the row replaces the one of the same name: a stored value of 14 is removed
        // and the row's 20 appended. Inputs that were not optimised keep their stored values.
        settings.inputs.removeIf([&input](const TesterInput &i) { return i.name == input.name; });
        settings.inputs.append(input);
    }
    m_optimising = false;
    m_progress->setValue(0);
    // Combinations are indexed from 0 but shown from 1.
    m_status->setText(tr("Testing combination %1 again...").arg(row.index + 1));
    setRunning(true);
    m_runner->start(settings, m_optimisedBars);
}

void TesterPane::onProgress(qint64 done, qint64 total, qint64 msLeft)
{
    // Progress that arrives after the end must not overwrite the final status.
    if (!m_running)
        return;
    // 1,250 of 5,000 gives 1250 * 1000 / 5000 = 250, a quarter of the bar. The minimum holds the
    // value at 1000 when more is done than was announced, and a total of 0 shows an empty bar
    // instead of dividing by zero.
    m_progress->setValue(total > 0 ? static_cast<int>(std::min(done, total) * 1000 / total) : 0);
    const QString unit = m_optimising ? tr("tests") : tr("bars");
    QString text = tr("%1 of %2 %3").arg(count(done), count(total), unit);
    // A negative time left means there is no estimate, so none is shown.
    if (msLeft >= 0)
        text += tr(", %1 left").arg(duration(msLeft));
    m_status->setText(text);
    m_progress->setFormat(QStringLiteral("%p%"));
}

// A failed test still replaces the report, but the bar goes back to 0 and the current tab stays. A
// stopped test keeps the bar where it was and shows the partial report.
void TesterPane::onFinished(const TesterReport &report, bool partial)
{
    if (m_optimising)
        return;
    setRunning(false);
    m_report->setReport(report);
    if (!report.error.isEmpty()) {
        showError(tr("The test did not run: %1").arg(report.error));
        return;
    }
    m_progress->setValue(partial ? m_progress->value() : m_progress->maximum());
    m_status->setText(partial ? tr("Stopped after %1 of %2 bars: the report is partial")
                                    .arg(count(report.barsDone), count(report.barsTotal))
                              : tr("Done: %1 bars, %2 trades")
                                    .arg(count(report.barsDone), count(report.trades.size())));
    m_tabs->setCurrentWidget(m_report);
}

void TesterPane::onOptimisationFinished(const QList<TesterResultRow> &rows, bool partial,
                                        const QString &error)
{
    // m_optimising is cleared below, so an optimisation ends once: an end reported after stop has
    // already finished it is ignored.
    if (!m_optimising)
        return;
    setRunning(false);
    m_optimising = false;
    if (!error.isEmpty()) {
        showError(tr("The optimisation did not run: %1").arg(error));
        return;
    }
    m_progress->setValue(partial ? m_progress->value() : m_progress->maximum());
    m_status->setText(partial ? tr("Stopped after %1 tests").arg(count(rows.size()))
                              : tr("Done: %1 tests").arg(count(rows.size())));
    // Columns are fitted once at the end, not for each row that comes in.
    m_optimisation->resultsView()->resizeColumnsToContents();
    m_tabs->setCurrentWidget(m_optimisation);
}
