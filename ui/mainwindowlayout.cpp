#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "market/timeframes.h"
#include "panes/marketwatchwidget.h"
#include "session/sessionmodel.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindowStateChangeEvent>

// The window, dock and chart layout: saved whenever the window closes (its close button, File >
// Exit, the tray's Exit) and, so that a crash does not lose it, whenever it changes (debounced),
// restored at construction (window and docks) and at the first hello (charts, each with its own
// settings), and the dock-size memory that repairs docks a window manager collapsed while the
// window was minimised.

namespace {

// Renaming a key leaves layouts already saved under the old name unread.
const QString keyGeometry = QStringLiteral("window/geometry");
const QString keyState = QStringLiteral("window/state");
const QString keyCharts = QStringLiteral("charts/layout");

} // namespace

void MainWindow::restoreWindowLayout()
{
    QSettings &settings = SettingsStore::instance().settings();
    const QByteArray geometry = settings.value(keyGeometry).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        placeForFirstStart();
    const QByteArray state = settings.value(keyState).toByteArray();
    if (state.isEmpty() || !restoreState(state, 0)) {
        resizeDocks({m_dockMarketWatch}, {260}, Qt::Horizontal);
        resizeDocks({m_dockTerminal}, {180}, Qt::Vertical);
        // The default layout's Market Watch widens to its columns once it has symbols.
        m_fitMarketWatchPending = true;
    }

    m_writtenGeometry = geometry;
    m_writtenState = state;
    m_writtenCharts = settings.value(keyCharts).toByteArray();

    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setInterval(1000);
    connect(m_layoutTimer, &QTimer::timeout, this, &MainWindow::takeLayoutSnapshot);
    // Chart settings, sub-window places and dock moves have no signal of their own: they are
    // compared each second with what was written.
    connect(m_layoutTimer, &QTimer::timeout, this, &MainWindow::writeLayout);
    m_layoutWriteTimer = new QTimer(this);
    m_layoutWriteTimer->setSingleShot(true);
    m_layoutWriteTimer->setInterval(300);
    connect(m_layoutWriteTimer, &QTimer::timeout, this, &MainWindow::writeLayout);
}

void MainWindow::chartsChanged()
{
    m_layoutWriteTimer->start();
}

void MainWindow::writeLayout()
{
    QSettings &settings = SettingsStore::instance().settings();
    const auto write = [&settings](const QString &key, const QByteArray &value,
                                   QByteArray *written) {
        if (value == *written)
            return false;
        settings.setValue(key, value);
        *written = value;
        return true;
    };
    bool wrote = false;
    // A window manager may have collapsed the docks of a minimised or hidden window.
    if (isVisible() && !isMinimized()) {
        wrote = write(keyGeometry, saveGeometry(), &m_writtenGeometry) || wrote;
        wrote = write(keyState, saveState(0), &m_writtenState) || wrote;
    }
    // Until the first hello has brought the stored charts back, the open ones are not the
    // layout.
    if (!m_restoreChartsPending)
        wrote = write(keyCharts, chartsLayout(), &m_writtenCharts) || wrote;
    if (wrote)
        settings.sync();
}

void MainWindow::saveCharts()
{
    m_writtenCharts = chartsLayout();
    SettingsStore::instance().settings().setValue(keyCharts, m_writtenCharts);
}

QByteArray MainWindow::chartsLayout() const
{
    QJsonArray charts;
    const auto windows = m_mdiArea->subWindowList();
    for (const QMdiSubWindow *window : windows) {
        const auto *chart = qobject_cast<ChartWindow *>(window->widget());
        if (!chart)
            continue;
        QJsonObject entry{
            {QStringLiteral("symbol"), chart->symbol()},
            {QStringLiteral("tf"), chart->timeframe()},
            {QStringLiteral("geometry"), QString::fromLatin1(window->saveGeometry().toBase64())},
            {QStringLiteral("maximized"), window->isMaximized()},
            {QStringLiteral("indicators"), chart->settingsJson()}};
        if (const std::optional<SavedExpert> expert = savedExpert(chart))
            entry.insert(QStringLiteral("expert"), expert->toJson());
        charts.append(entry);
    }
    return QJsonDocument(charts).toJson(QJsonDocument::Compact);
}

void MainWindow::restoreCharts()
{
    const QByteArray stored = SettingsStore::instance().settings().value(keyCharts).toByteArray();
    const QJsonArray charts = QJsonDocument::fromJson(stored).array();
    int opened = 0;
    for (const QJsonValue value : charts) {
        const QJsonObject entry = value.toObject();
        const QString symbol = entry.value(QLatin1String("symbol")).toString();
        if (!m_session->hasSymbol(symbol))
            continue;
        QString timeframe = entry.value(QLatin1String("tf")).toString();
        if (!isTimeframe(timeframe)) {
            // A chart on a timeframe no menu offers is broken; it comes back on the default.
            journal(QStringLiteral("Terminal"),
                    tr("Chart %1: the stored timeframe \"%2\" is unknown — opened on %3")
                        .arg(symbol, timeframe.left(20), labelForTimeframe(defaultTimeframe())));
            timeframe = defaultTimeframe();
        }
        ChartWindow *chart = createChartWindow(symbol, timeframe);
        chart->applySettings(entry.value(QLatin1String("indicators")).toObject());
        if (entry.contains(QLatin1String("expert")))
            restoreExpert(chart, entry.value(QLatin1String("expert")));
        ++opened;
        auto *window = qobject_cast<QMdiSubWindow *>(chart->parentWidget());
        if (!window)
            continue;
        const QByteArray geometry =
            QByteArray::fromBase64(entry.value(QLatin1String("geometry")).toString().toLatin1());
        // The tabbed area sizes its sub-windows itself; a geometry saved while it showed the
        // window maximised holds no normal size, and restoring it left the chart a sliver.
        if (!geometry.isEmpty() && m_mdiArea->viewMode() != QMdiArea::TabbedView)
            window->restoreGeometry(geometry);
        if (entry.value(QLatin1String("maximized")).toBool())
            window->showMaximized();
    }
    // The restored experts of the active account start now, the others when theirs is chosen.
    attachWaitingExperts();
    if (opened == 0) {
        const QString symbol = selectedSymbol();
        if (!symbol.isEmpty())
            openChart(symbol);
    }
}

void MainWindow::restoreDefaultLayout()
{
    m_dockMarketWatch->show();
    m_dockTerminal->show();
    m_dockMarketWatch->setFloating(false);
    m_dockTerminal->setFloating(false);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockMarketWatch);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockTerminal);
    resizeDocks({m_dockMarketWatch}, {260}, Qt::Horizontal);
    resizeDocks({m_dockTerminal}, {180}, Qt::Vertical);
    m_fitMarketWatchPending = true;
    fitMarketWatchDock();
}

void MainWindow::placeForFirstStart()
{
    // Nine tenths of the screen, centred, and maximised: the window a trader meets first
    // fills the screen, and leaving the maximised state keeps it large.
    const QScreen *display = screen();
    if (!display)
        return;
    const QRect available = display->availableGeometry();
    const QSize size(available.width() * 9 / 10, available.height() * 9 / 10);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::fitMarketWatchDock()
{
    const int fitting = m_marketWatch->fittingWidth();
    if (!m_fitMarketWatchPending || fitting <= 0)
        return;
    m_fitMarketWatchPending = false;
    if (fitting > m_dockMarketWatch->width())
        resizeDocks({m_dockMarketWatch}, {fitting}, Qt::Horizontal);
}

void MainWindow::takeLayoutSnapshot()
{
    // Resize events can arrive before the window is shown; returning here keeps the dock pointers
    // below from being used that early.
    if (isMinimized() || !isVisible())
        return;
    // A width of 60 is refused and 61 accepted. One unfit dock rejects the whole snapshot, so the
    // state and both sizes come from the same moment.
    if (!m_dockMarketWatch->isVisible() || m_dockMarketWatch->isFloating() ||
        m_dockMarketWatch->width() <= 60)
        return;
    if (!m_dockTerminal->isVisible() || m_dockTerminal->isFloating() ||
        m_dockTerminal->height() < 41)
        return;
    m_layoutSnapshot = saveState(0);
    m_leftDockWidth = m_dockMarketWatch->width();
    m_bottomDockHeight = m_dockTerminal->height();
}

// Runs several times after one restore, so it has to be harmless when repeated on docks that are
// already in order.
void MainWindow::repairDocks()
{
    if (!m_layoutSnapshot.isEmpty())
        restoreState(m_layoutSnapshot, 0);
    for (QDockWidget *dock : {m_dockMarketWatch, m_dockNavigator, m_dockTerminal}) {
        if (dock->isHidden())
            dock->show();
    }
    // Catches a dock still collapsed after the state was reapplied: at 12 pixels it gets the
    // remembered width, at 45 it is left alone. Before any snapshot that width is the initial 260.
    if (!m_dockMarketWatch->isFloating() && m_dockMarketWatch->width() < 20)
        resizeDocks({m_dockMarketWatch}, {m_leftDockWidth}, Qt::Horizontal);
    if (!m_dockTerminal->isFloating() && m_dockTerminal->height() < 20)
        resizeDocks({m_dockTerminal}, {m_bottomDockHeight}, Qt::Vertical);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QSettings &settings = SettingsStore::instance().settings();
    m_writtenGeometry = saveGeometry();
    m_writtenState = saveState(0);
    settings.setValue(keyGeometry, m_writtenGeometry);
    settings.setValue(keyState, m_writtenState);
    saveCharts();
    settings.sync();
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Only leaving the minimised state counts: minimised to maximised goes on to the repair,
    // normal to maximised returns here.
    if (!(change->oldState() & Qt::WindowMinimized) || isMinimized())
        return;
    // The window manager may still be resizing the window: repair now and twice more.
    for (int delay : {0, 80, 200})
        QTimer::singleShot(delay, this, &MainWindow::repairDocks);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    takeLayoutSnapshot();
}
