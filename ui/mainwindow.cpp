#include "ui/mainwindow.h"

#include "app/settingsstore.h"
#include "net/apiclient.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace {

struct TimeframeEntry
{
    const char *label;
    const char *code;
};

constexpr TimeframeEntry timeframes[] = {
    {"M1", "1m"}, {"M5", "5m"},  {"M15", "15m"}, {"H1", "1h"},
    {"H4", "4h"}, {"D1", "1d"}, {"W1", "1w"},   {"MN", "1mn"},
};

QIcon applicationIcon()
{
    return QApplication::windowIcon();
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    m_api = new ApiClient(this);

    setWindowTitle(tr("Korvane Terminal"));
    setWindowIcon(applicationIcon());
    resize(1280, 800);
    setIconSize(QSize(18, 18));

    buildCentralArea();
    buildDocks();
    buildMenus();
    buildToolbar();
    buildStatusBar();
    restoreWindowLayout();

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::onSubWindowActivated);
    wireFeed();

    journal(QStringLiteral("Terminal"),
            tr("Korvane Terminal %1 started").arg(QCoreApplication::applicationVersion()));
}

MainWindow::~MainWindow()
{
    // Chart windows borrow the REST client: they go first, the clients after them.
    delete m_mdiArea;
    m_mdiArea = nullptr;
    delete m_api;
    m_api = nullptr;
}

void MainWindow::buildCentralArea()
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabPosition(QTabWidget::South);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    setCentralWidget(m_mdiArea);
}

void MainWindow::buildDocks()
{
    auto *marketWatch = new QWidget(this);
    marketWatch->setMinimumWidth(150);
    m_dockMarketWatch = new QDockWidget(tr("Market Watch"), this);
    m_dockMarketWatch->setObjectName(QStringLiteral("dockMarketWatch"));
    m_dockMarketWatch->setWidget(marketWatch);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockMarketWatch);

    auto *navigator = new QWidget(this);
    navigator->setMinimumWidth(150);
    m_dockNavigator = new QDockWidget(tr("Navigator"), this);
    m_dockNavigator->setObjectName(QStringLiteral("dockNavigator"));
    m_dockNavigator->setWidget(navigator);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockNavigator);
    splitDockWidget(m_dockMarketWatch, m_dockNavigator, Qt::Vertical);

    buildTrayIcon();

    auto *terminalPane = new QWidget(this);
    terminalPane->setMinimumHeight(80);
    m_dockTerminal = new QDockWidget(tr("Toolbox"), this);
    m_dockTerminal->setObjectName(QStringLiteral("dockTerminal"));
    m_dockTerminal->setWidget(terminalPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockTerminal);
}

void MainWindow::buildTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(applicationIcon(), this);
    m_trayIcon->setToolTip(tr("Korvane Terminal"));
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("Show")), &QAction::triggered, this, &MainWindow::showFromTray);
    // Quits at once: the close handling (and with it the layout save) is skipped on this path.
    connect(menu->addAction(tr("Exit")), &QAction::triggered, qApp, &QCoreApplication::quit);
    m_trayIcon->setContextMenu(menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    showFromTray();
            });
    m_trayIcon->show();
}

void MainWindow::showFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    m_newChartAction = file->addAction(tr("New Chart"));
    m_newChartAction->setEnabled(false);
    connect(m_newChartAction, &QAction::triggered, this, [this] {
        const QString symbol = selectedSymbol();
        if (!symbol.isEmpty())
            openChart(symbol);
    });
    // One action for the File and Tools entries, so that F9 is bound once.
    auto *newOrder = new QAction(tr("New Order"), this);
    newOrder->setObjectName(QStringLiteral("newOrderAction"));
    newOrder->setShortcut(QKeySequence(Qt::Key_F9));
    connect(newOrder, &QAction::triggered, this, &MainWindow::openOrderDialog);
    file->addAction(newOrder);
    file->addSeparator();
    QAction *exit = file->addAction(tr("E&xit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing every top-level window runs this window's close handling before the quit.
    connect(exit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });

    QMenu *view = bar->addMenu(tr("&View"));
    QAction *marketWatchToggle = m_dockMarketWatch->toggleViewAction();
    marketWatchToggle->setText(tr("Market Watch"));
    marketWatchToggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    view->addAction(marketWatchToggle);
    QAction *toolboxToggle = m_dockTerminal->toggleViewAction();
    toolboxToggle->setText(tr("Toolbox"));
    toolboxToggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    view->addAction(toolboxToggle);
    QAction *popup = view->addAction(tr("Popup Prices"));
    popup->setShortcut(QKeySequence(Qt::Key_F10));
    connect(popup, &QAction::triggered, this, &MainWindow::togglePopupPrices);
    view->addSeparator();
    view->addAction(tr("Restore Default Layout"));
    view->addSeparator();
    QMenu *theme = view->addMenu(tr("Theme"));
    m_themeGroup = new QActionGroup(this);
    m_themeGroup->setExclusive(true);
    const bool dark =
        SettingsStore::instance().settings().value(QStringLiteral("ui/theme")).toString() == u"dark";
    for (int mode : {0, 1}) {
        QAction *entry = theme->addAction(mode == 0 ? tr("Light") : tr("Dark"));
        entry->setCheckable(true);
        entry->setData(mode);
        entry->setChecked((mode == 1) == dark);
        m_themeGroup->addAction(entry);
    }
    connect(m_themeGroup, &QActionGroup::triggered, this, &MainWindow::onThemeAction);

    QMenu *insert = bar->addMenu(tr("&Insert"));
    QMenu *indicators = insert->addMenu(tr("Indicators"));
    indicators->addAction(tr("Moving Average (SMA)"));
    indicators->addAction(tr("Moving Average (EMA)"));
    indicators->addAction(tr("Relative Strength Index"));
    QMenu *objects = insert->addMenu(tr("Objects"));
    for (const QString &text : {tr("Horizontal Line"), tr("Vertical Line"), tr("Trend Line"),
                                tr("Rectangle"), tr("Fibonacci Retracement")})
        objects->addAction(text);

    QMenu *charts = bar->addMenu(tr("&Charts"));
    QMenu *chartType = charts->addMenu(tr("Chart Type"));
    for (const QString &text : {tr("Candlesticks"), tr("Bars"), tr("Line")})
        chartType->addAction(text);
    QMenu *timeframe = charts->addMenu(tr("Timeframe"));
    for (const TimeframeEntry &entry : timeframes)
        timeframe->addAction(QString::fromLatin1(entry.label))->setData(QString::fromLatin1(entry.code));
    charts->addSeparator();
    QAction *zoomIn = charts->addAction(tr("Zoom In"));
    zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    zoomIn->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
    QAction *zoomOut = charts->addAction(tr("Zoom Out"));
    zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    zoomOut->setShortcut(QKeySequence(Qt::Key_Minus));
    charts->addAction(tr("Refresh"));
    charts->addAction(tr("Data Window"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    charts->addSeparator();
    charts->addAction(tr("Properties..."))->setShortcut(QKeySequence(Qt::Key_F8));
    charts->addAction(tr("Symbol Specification..."));

    QMenu *tools = bar->addMenu(tr("&Tools"));
    tools->addAction(newOrder);
    QAction *depth = tools->addAction(tr("Depth of Market"));
    depth->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    connect(depth, &QAction::triggered, this, &MainWindow::toggleDepthOfMarket);
    tools->addSeparator();
    tools->addAction(tr("Open Experts Folder"));

    QMenu *window = bar->addMenu(tr("&Window"));
    connect(window->addAction(tr("Tile")), &QAction::triggered, m_mdiArea,
            &QMdiArea::tileSubWindows);
    connect(window->addAction(tr("Cascade")), &QAction::triggered, m_mdiArea,
            &QMdiArea::cascadeSubWindows);
    window->addSeparator();
    connect(window->addAction(tr("Close")), &QAction::triggered, m_mdiArea,
            &QMdiArea::closeActiveSubWindow);

    QMenu *help = bar->addMenu(tr("&Help"));
    help->addAction(tr("Expert Advisors Guide..."));
    help->addAction(tr("Check for Updates..."));
    help->addSeparator();
    help->addAction(tr("About Korvane Terminal"));
}

QAction *MainWindow::addDockToggle(QToolBar *bar, QDockWidget *dock, const QString &text,
                                   const QIcon &icon)
{
    QAction *action = bar->addAction(icon, text);
    action->setCheckable(true);
    action->setChecked(true);
    // triggered, not toggled: a visibility change must never be sent back to the dock.
    connect(action, &QAction::triggered, dock, &QDockWidget::setVisible);
    connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
    return action;
}

void MainWindow::buildToolbar()
{
    QToolBar *standard = addToolBar(tr("Standard"));
    standard->setObjectName(QStringLiteral("toolbarStandard"));
    standard->setMovable(false);

    m_accountCombo = new QComboBox(standard);
    m_accountCombo->setObjectName(QStringLiteral("accountCombo"));
    m_accountCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_accountCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onAccountSelected);
    standard->addWidget(m_accountCombo);
    standard->addSeparator();

    m_newChartToolAction = standard->addAction(tr("New Chart"));
    m_newChartToolAction->setEnabled(false);
    connect(m_newChartToolAction, &QAction::triggered, m_newChartAction, &QAction::trigger);
    addDockToggle(standard, m_dockMarketWatch, tr("Market Watch"), QIcon());
    m_navigatorToolAction = addDockToggle(standard, m_dockNavigator, tr("Navigator"), QIcon());
    addDockToggle(standard, m_dockTerminal, tr("Toolbox"), QIcon());
    standard->addSeparator();

    m_newOrderToolAction = standard->addAction(tr("New Order"));
    m_newOrderToolAction->setToolTip(tr("New Order (F9)"));
    m_newOrderToolAction->setEnabled(false);
    connect(m_newOrderToolAction, &QAction::triggered, this, &MainWindow::openOrderDialog);

    m_algoTradingAction = standard->addAction(tr("Algo Trading"));
    m_algoTradingAction->setCheckable(true);
    m_algoTradingAction->setChecked(false);
    m_algoTradingAction->setToolTip(tr("Algo Trading — allow Expert Advisors to place orders"));
    connect(m_algoTradingAction, &QAction::toggled, this, [this](bool on) {
        m_algoTrading = on;
        expert(QStringLiteral("Expert"), on ? tr("Algo Trading enabled") : tr("Algo Trading disabled"));
    });

    QToolBar *timeframesBar = addToolBar(tr("Timeframes"));
    timeframesBar->setObjectName(QStringLiteral("toolbarTimeframes"));
    timeframesBar->setMovable(false);
    m_timeframeGroup = new QActionGroup(this);
    m_timeframeGroup->setExclusive(true);
    for (const TimeframeEntry &entry : timeframes) {
        QAction *action = timeframesBar->addAction(QString::fromLatin1(entry.label));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(entry.code));
        action->setChecked(qstrcmp(entry.code, "15m") == 0);
        m_timeframeGroup->addAction(action);
    }
    connect(m_timeframeGroup, &QActionGroup::triggered, this, &MainWindow::onTimeframeAction);

    standard->addSeparator();
    auto *chartTypes = new QActionGroup(this);
    chartTypes->setExclusive(true);
    for (const QString &text : {tr("Candlesticks"), tr("Bars"), tr("Line")}) {
        QAction *action = standard->addAction(text);
        action->setCheckable(true);
        chartTypes->addAction(action);
    }
    chartTypes->actions().constFirst()->setChecked(true);
    standard->addSeparator();

    m_autoScrollAction = standard->addAction(tr("Auto Scroll"));
    m_autoScrollAction->setCheckable(true);
    m_autoScrollAction->setChecked(true);
    m_autoScrollAction->setToolTip(tr("Auto Scroll — keep the chart on the newest tick"));
    m_chartShiftAction = standard->addAction(tr("Chart Shift"));
    m_chartShiftAction->setCheckable(true);
    m_chartShiftAction->setChecked(false);
    m_chartShiftAction->setToolTip(tr("Chart Shift — shift the newest bar off the right border"));

    QToolBar *studies = addToolBar(tr("Line Studies"));
    studies->setObjectName(QStringLiteral("toolbarStudies"));
    studies->setMovable(false);
    studies->addAction(tr("Cursor"));
    m_crosshairAction = studies->addAction(tr("Crosshair"));
    m_crosshairAction->setCheckable(true);
    for (const QString &text : {tr("Horizontal Line"), tr("Vertical Line"), tr("Trend Line"),
                                tr("Rectangle"), tr("Fibonacci")})
        studies->addAction(text);
    studies->addSeparator();
    // The Charts menu's own zoom actions, so "+" and "-" stay bound once.
    studies->addAction(findChild<QAction *>(QStringLiteral("zoomInAction")));
    studies->addAction(findChild<QAction *>(QStringLiteral("zoomOutAction")));
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->addWidget(new QLabel(tr("For Help, press F1"), bar));
    m_userLabel = new QLabel(tr("Not logged in"), bar);
    m_userLabel->setObjectName(QStringLiteral("userLabel"));
    m_userLabel->setStyleSheet(QStringLiteral("color:#8a94a6;"));
    bar->addWidget(m_userLabel);
    m_crosshairLabel = new QLabel(bar);
    m_crosshairLabel->setObjectName(QStringLiteral("crosshairLabel"));
    bar->addWidget(m_crosshairLabel, 1);

    bar->addPermanentWidget(new QLabel(tr("Default"), bar));
    m_trafficLabel = new QLabel(bar);
    m_trafficLabel->setObjectName(QStringLiteral("trafficLabel"));
    m_trafficLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(m_trafficLabel);
    m_connectionLabel = new QLabel(bar);
    m_connectionLabel->setObjectName(QStringLiteral("connectionLabel"));
    m_connectionLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(m_connectionLabel);
    updateConnectionLabel();
}

void MainWindow::wireFeed()
{
    connect(m_api, &ApiClient::unauthorized, this, &MainWindow::onUnauthorized);
}

void MainWindow::onThemeAction(QAction *action)
{
    Q_UNUSED(action);
}

ChartWindow *MainWindow::activeChart() const
{
    return nullptr;
}

void MainWindow::forActiveChart(const std::function<void(ChartWindow &)> &f) const
{
    if (ChartWindow *chart = activeChart())
        f(*chart);
}

void MainWindow::onTimeframeAction(QAction *action)
{
    Q_UNUSED(action);
}

void MainWindow::onSubWindowActivated(QMdiSubWindow *window)
{
    Q_UNUSED(window);
}

void MainWindow::syncToolbarWithChart(ChartWindow *chart)
{
    Q_UNUSED(chart);
}

QString MainWindow::selectedSymbol() const
{
    return QString();
}

void MainWindow::journal(const QString &source, const QString &message)
{
    Q_UNUSED(source);
    Q_UNUSED(message);
}

void MainWindow::expert(const QString &source, const QString &message)
{
    Q_UNUSED(source);
    Q_UNUSED(message);
}
