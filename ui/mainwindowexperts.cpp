#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "market/timeframes.h"
#include "panes/navigatorwidget.h"
#include "session/sessionmodel.h"
#include "ui/desktopopener.h"

#include <QDir>
#include <QHash>
#include <QTimer>
#include <QUrl>

// Expert Advisors in the main window: the Experts folder, the guide, attaching from the
// Navigator, what the Navigator shows of the running experts, and stopping them all when the
// active account changes.

void MainWindow::installExampleExperts()
{
    ExpertsFolder::installExamples(ExpertsFolder::path());
}

void MainWindow::scanExperts()
{
    m_navigator->setExperts(ExpertsFolder::scan(ExpertsFolder::path()));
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
