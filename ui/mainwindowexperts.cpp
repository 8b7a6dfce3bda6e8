#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "experts/expertsfolderwatcher.h"
#include "market/timeframes.h"
#include "panes/navigatorwidget.h"
#include "session/sessionmodel.h"
#include "ui/desktopopener.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>

// Expert Advisors in the main window: the Experts folder as it changes, the guide, attaching from
// the Navigator, what the Navigator shows of the running experts, stopping them all when the
// active account changes, and the experts of the saved layout waiting for their account.

void MainWindow::installExampleExperts()
{
    ExpertsFolder::installExamples(ExpertsFolder::path());
}

void MainWindow::scanExperts()
{
    if (!m_expertsWatcher) {
        m_expertsWatcher = new ExpertsFolderWatcher(ExpertsFolder::path(), this);
        connect(m_expertsWatcher, &ExpertsFolderWatcher::expertsChanged, m_navigator,
                &NavigatorWidget::setExperts);
        connect(m_expertsWatcher, &ExpertsFolderWatcher::expertModified, this,
                [this](const QString &path) { onExpertFileChanged(path, false); });
        connect(m_expertsWatcher, &ExpertsFolderWatcher::expertRemoved, this,
                [this](const QString &path) { onExpertFileChanged(path, true); });
    }
    m_navigator->setExperts(m_expertsWatcher->paths());
}

void MainWindow::onExpertFileChanged(const QString &path, bool removed)
{
    // A running strategy never changes its code under the trader's hands: an edit takes effect
    // when the expert is attached again.
    const QString file = QFileInfo(path).fileName();
    const QList<ChartWindow *> windows = chartWindows();
    for (const ChartWindow *chart : windows) {
        if (!chart->hasExpert() || chart->expertPath() != path)
            continue;
        const QString where =
            QStringLiteral("%1 %2").arg(chart->symbol(), labelForTimeframe(chart->timeframe()));
        expert(chart->expertName(),
               removed ? tr("%1 was removed from the Experts folder: the expert on %2 keeps the "
                            "code it loaded")
                             .arg(file, where)
                       : tr("%1 changed on disk: the expert on %2 keeps the code it loaded; "
                            "attach it again to run the new version")
                             .arg(file, where));
    }
}

void MainWindow::openEaGuide()
{
    const QString path = ExpertsFolder::exportGuide();
    if (!path.isEmpty())
        DesktopOpener::open(QUrl::fromLocalFile(path), tr("the Expert Advisor guide"), this);
}

void MainWindow::openExpertsFolder()
{
    const QString folder = ExpertsFolder::path();
    QDir().mkpath(folder);
    DesktopOpener::open(QUrl::fromLocalFile(folder), tr("the Experts folder"), this);
}

void MainWindow::attachExpertToActiveChart(const QString &path)
{
    ChartWindow *chart = activeChart();
    if (!chart) {
        expert(QStringLiteral("Expert"), tr("Open a chart first, then attach the Expert Advisor."));
        return;
    }
    // The trader's choice replaces an expert still waiting for its account on this chart.
    m_waitingExperts.removeIf([chart](const WaitingExpert &w) { return w.chart == chart; });
    // The expert loads in a process of its own; the chart says when it runs (expertAttached).
    chart->attachExpert(path);
}

void MainWindow::wireChartExperts(ChartWindow *chart)
{
    connect(chart, &ChartWindow::expertAttached, this, [this, chart] {
        const QString name = chart->expertName();
        expert(name,
               tr("Attached to %1 %2").arg(chart->symbol(), labelForTimeframe(chart->timeframe())));
        if (!algoTradingEnabled())
            expert(name, tr("Note: Algo Trading is OFF — the EA runs but cannot trade. Enable "
                            "it from the toolbar."));
    });
    // The expert hears how its order ended, so the order stops counting as a position.
    connect(chart, &ChartWindow::expertOrderRequested, this,
            [this](const QJsonObject &body, const ChartWindow::ExpertOrderAnswer &answered) {
                onExpertOrder(body, answered);
            });
    connect(chart, &ChartWindow::expertCloseAllRequested, this,
            [this](const QString &symbol, const QList<TradeRecord> &positions,
                   const ChartWindow::ExpertCloseAnswer &answered) {
                onExpertCloseAll(symbol, positions, answered);
            });
    connect(chart, &ChartWindow::expertLog, this, &MainWindow::expert);
    connect(chart, &ChartWindow::expertStateChanged, this, &MainWindow::showRunningExperts);
    // The layout keeps the running expert.
    connect(chart, &ChartWindow::expertStateChanged, this, &MainWindow::chartsChanged);
    connect(chart, &ChartWindow::titleChanged, this, &MainWindow::showRunningExperts);
    // Closing a chart ends its expert; the list is rebuilt once the window is gone.
    connect(chart, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &MainWindow::showRunningExperts); });
}

void MainWindow::showRunningExperts()
{
    QHash<QString, QStringList> charts;
    const QList<ChartWindow *> windows = chartWindows();
    for (const ChartWindow *chart : windows) {
        if (!chart->hasExpert())
            continue;
        QString text =
            QStringLiteral("%1,%2").arg(chart->symbol(), labelForTimeframe(chart->timeframe()));
        if (!chart->isExpertRunning())
            text = tr("%1 (stopped)").arg(text);
        charts[chart->expertPath()].append(text);
    }
    const QString folder = ExpertsFolder::path();
    for (const WaitingExpert &waiting : std::as_const(m_waitingExperts)) {
        if (!waiting.chart)
            continue;
        charts[waiting.saved.path(folder)].append(
            tr("%1,%2 (waiting for its account)")
                .arg(waiting.chart->symbol(), labelForTimeframe(waiting.chart->timeframe())));
    }
    m_navigator->setRunningExperts(charts);
}

void MainWindow::stopExpertsForAccount(const QString &accountId)
{
    // An expert attached while one account was shown must not trade on another.
    const QString previous = std::exchange(m_expertAccountId, accountId);
    if (previous.isEmpty() || previous == accountId)
        return;
    // An account no longer in the list is labelled as one without members.
    QString label = m_session->accountById(accountId).value_or(AccountRecord()).label();
    if (label.isEmpty())
        label = accountId;
    const QString reason =
        tr("Stopped: the active account changed to %1; attach the expert again to trade on it")
            .arg(label);
    const QList<ChartWindow *> windows = chartWindows();
    for (ChartWindow *chart : windows)
        chart->stopExpert(reason);
}

std::optional<SavedExpert> MainWindow::savedExpert(const ChartWindow *chart) const
{
    // Only a running expert: one stopped by an error or an account change is attached again
    // by the trader, not by a restart.
    if (chart->isExpertRunning())
        return SavedExpert::of(chart->expertPath(), m_expertAccountId, ExpertsFolder::path());
    for (const WaitingExpert &waiting : m_waitingExperts) {
        if (waiting.chart == chart)
            return waiting.saved;
    }
    return std::nullopt;
}

void MainWindow::restoreExpert(ChartWindow *chart, const QJsonValue &stored)
{
    const QString where =
        QStringLiteral("%1 %2").arg(chart->symbol(), labelForTimeframe(chart->timeframe()));
    QString error;
    const std::optional<SavedExpert> saved = SavedExpert::read(stored, &error);
    if (!saved) {
        expert(QStringLiteral("Expert"),
               tr("The saved expert of %1 was not restored: %2").arg(where, error));
        return;
    }
    if (!QFileInfo(saved->path(ExpertsFolder::path())).isFile()) {
        expert(saved->name(), tr("Not restored on %1: %2 is no longer in the Experts folder")
                                  .arg(where, saved->fileName));
        return;
    }
    m_waitingExperts.append(WaitingExpert{chart, *saved});
}

void MainWindow::attachWaitingExperts()
{
    const QString account = currentAccountId();
    if (account.isEmpty() || m_waitingExperts.isEmpty())
        return;
    const QString folder = ExpertsFolder::path();
    QList<WaitingExpert> waiting = std::exchange(m_waitingExperts, {});
    for (WaitingExpert &w : waiting) {
        ChartWindow *chart = w.chart;
        if (!chart)
            continue;
        const QString name = w.saved.name();
        const QString where =
            QStringLiteral("%1 %2").arg(chart->symbol(), labelForTimeframe(chart->timeframe()));
        if (w.saved.accountId != account) {
            // It stays in the layout and comes back when its account is selected.
            if (!std::exchange(w.told, true)) {
                const std::optional<AccountRecord> record =
                    m_session->accountById(w.saved.accountId);
                expert(name, record ? tr("Waiting for account %1, on which it ran before: it is "
                                         "attached to %2 again when that account is selected")
                                          .arg(record->label(), where)
                                    : tr("Waiting for the account it ran on before (%1), which "
                                         "this login does not list: it stays on %2 unattached")
                                          .arg(w.saved.accountId.left(40), where));
            }
            m_waitingExperts.append(w);
            continue;
        }
        const QString path = w.saved.path(folder);
        if (!QFileInfo(path).isFile()) {
            expert(name, tr("Not restored on %1: %2 is no longer in the Experts folder")
                             .arg(where, w.saved.fileName));
            continue;
        }
        expert(name, tr("Restored on %1 from the saved layout").arg(where));
        // Its orders pass the Algo Trading switch like any expert's: off at start, so it only
        // trades once the trader switches it on.
        chart->attachExpert(path);
    }
    showRunningExperts();
}
