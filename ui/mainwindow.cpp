#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "look/brandimages.h"
#include "look/iconpainter.h"
#include "look/noticebar.h"
#include "look/palette.h"
#include "look/theme.h"
#include "market/drawingtool.h"
#include "market/timeframes.h"
#include "net/apiclient.h"
#include "net/wsclient.h"
#include "panes/alertspane.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/newspane.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/tradecommands.h"
#include "ui/menubar.h"
#include "ui/panedock.h"
#include "ui/statusreadout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct ToolEntry
{
    QString text;
    DrawingTool tool;
};

// The drawing tools in menu order; the Fibonacci entry is named differently in the menu and on
// the toolbar.
QList<ToolEntry> tools(const QString &fibonacciText)
{
    return {{MainWindow::tr("Horizontal Line"), DrawingTool::HorizontalLine},
            {MainWindow::tr("Vertical Line"), DrawingTool::VerticalLine},
            {MainWindow::tr("Trend Line"), DrawingTool::TrendLine},
            {MainWindow::tr("Rectangle"), DrawingTool::Rectangle},
            {fibonacciText, DrawingTool::Fibonacci}};
}

QIcon applicationIcon()
{
    return appIcon();
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    m_api = new ApiClient(this);
    m_ws = new WsClient(this);
    m_session = new SessionModel(m_api, this);
    wireTradeCommands();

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

    wireSignals();
    installMarketWatchMenu();
    installExampleExperts();
    scanExperts();
    connect(m_session, &SessionModel::activeAccountChanged, this,
            &MainWindow::stopExpertsForAccount);
    // After the stop above, so that an expert started for the new account is not stopped.
    connect(m_session, &SessionModel::activeAccountChanged, this,
            &MainWindow::attachWaitingExperts);

    journal(QStringLiteral("Terminal"),
            tr("Korvane Terminal %1 started").arg(QCoreApplication::applicationVersion()));
    m_layoutTimer->start();
}

MainWindow::~MainWindow()
{
    // Dialogs and chart windows borrow the REST and feed clients: they go first, the clients
    // after them.
    qDeleteAll(findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_mdiArea;
    m_mdiArea = nullptr;
    delete m_ws;
    m_ws = nullptr;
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
    m_mdiArea->setBackground(QBrush(themeMdiBackground()));
    // The notices over the charts, where the trader looks: an account that ended, what
    // changed while the feed was down.
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notices = new NoticeBar(central);
    layout->addWidget(m_notices);
    m_mdiArea->setParent(central);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(central);
}

void MainWindow::buildDocks()
{
    m_marketWatch = new MarketWatchWidget(this);
    m_marketWatch->setMinimumWidth(150);
    m_dockMarketWatch = new PaneDock(tr("Market Watch"), this);
    m_dockMarketWatch->setObjectName(QStringLiteral("dockMarketWatch"));
    m_dockMarketWatch->setWidget(m_marketWatch);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockMarketWatch);

    m_navigator = new NavigatorWidget(this);
    m_navigator->setMinimumWidth(150);
    m_dockNavigator = new PaneDock(tr("Navigator"), this);
    m_dockNavigator->setObjectName(QStringLiteral("dockNavigator"));
    m_dockNavigator->setWidget(m_navigator);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockNavigator);
    splitDockWidget(m_dockMarketWatch, m_dockNavigator, Qt::Vertical);
    connect(m_navigator, &NavigatorWidget::accountActivated, this, &MainWindow::onNavigatorAccount);
    connect(m_navigator, &NavigatorWidget::indicatorActivated, this,
            &MainWindow::onNavigatorIndicator);
    connect(m_navigator, &NavigatorWidget::expertActivated, this,
            &MainWindow::attachExpertToActiveChart);

    buildTrayIcon();

    m_terminalPane = new TerminalPane(this);
    m_terminalPane->setMinimumHeight(80);
    m_newsPane = new NewsPane(m_api, m_trayIcon, m_terminalPane);
    m_terminalPane->addTab(m_newsPane, tr("Calendar"));
    m_alertsPane = new AlertsPane(m_trayIcon, m_terminalPane);
    m_terminalPane->addTab(m_alertsPane, tr("Alerts"));
    connect(m_ws, &WsClient::quotesUpdated, m_alertsPane, &AlertsPane::onQuotes);

    m_dockTerminal = new PaneDock(tr("Toolbox"), this);
    m_dockTerminal->setObjectName(QStringLiteral("dockTerminal"));
    m_dockTerminal->setWidget(m_terminalPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockTerminal);
}

void MainWindow::buildTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(applicationIcon(), this);
    m_trayIcon->setToolTip(tr("Korvane Terminal"));
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("Show")), &QAction::triggered, this, &MainWindow::showFromTray);
    // Leaves as File > Exit does, through the close handling, so the layout is saved.
    connect(menu->addAction(tr("Exit")), &QAction::triggered, this,
            [] { QApplication::closeAllWindows(); });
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
    auto *bar = new MenuBar(this);
    setMenuBar(bar);

    QMenu *file = bar->addMenu(tr("&File"));
    m_newChartAction = file->addAction(themedIcon(iconNewChart), tr("New Chart"));
    m_newChartAction->setEnabled(false);
    connect(m_newChartAction, &QAction::triggered, this, [this] {
        const QString symbol = selectedSymbol();
        if (!symbol.isEmpty())
            openChart(symbol);
    });
    // One action for the File and Tools entries, so that F9 is bound once.
    auto *newOrder = new QAction(themedIcon(iconNewOrder), tr("New Order"), this);
    newOrder->setObjectName(QStringLiteral("newOrderAction"));
    newOrder->setShortcut(QKeySequence(Qt::Key_F9));
    connect(newOrder, &QAction::triggered, this, &MainWindow::openOrderDialog);
    file->addAction(newOrder);
    // While the feed waits to retry: try at once (also a click on the connection indicator).
    m_reconnectAction = file->addAction(tr("Reconnect Now"));
    m_reconnectAction->setObjectName(QStringLiteral("reconnectAction"));
    m_reconnectAction->setEnabled(false);
    connect(m_reconnectAction, &QAction::triggered, this, &MainWindow::reconnectNow);
    file->addSeparator();
    QAction *exit = file->addAction(tr("E&xit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing every top-level window runs this window's close handling before the quit.
    connect(exit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });

    QMenu *view = bar->addMenu(tr("&View"));
    QAction *marketWatchToggle = m_dockMarketWatch->toggleViewAction();
    marketWatchToggle->setText(tr("Market Watch"));
    marketWatchToggle->setIcon(themedIcon(iconMarketWatch));
    marketWatchToggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    view->addAction(marketWatchToggle);
    QAction *toolboxToggle = m_dockTerminal->toggleViewAction();
    toolboxToggle->setText(tr("Toolbox"));
    toolboxToggle->setIcon(themedIcon(iconToolbox));
    toolboxToggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    view->addAction(toolboxToggle);
    QAction *popup = view->addAction(themedIcon(iconMarketWatch), tr("Popup Prices"));
    popup->setShortcut(QKeySequence(Qt::Key_F10));
    connect(popup, &QAction::triggered, this, &MainWindow::togglePopupPrices);
    view->addSeparator();
    connect(view->addAction(tr("Restore Default Layout")), &QAction::triggered, this,
            &MainWindow::restoreDefaultLayout);
    view->addSeparator();
    QMenu *theme = view->addMenu(tr("Theme"));
    m_themeGroup = new QActionGroup(this);
    m_themeGroup->setExclusive(true);
    const bool dark = isDarkTheme();
    for (int mode : {0, 1}) {
        QAction *entry = theme->addAction(mode == 0 ? tr("Light") : tr("Dark"));
        entry->setCheckable(true);
        entry->setData(mode);
        entry->setChecked((mode == 1) == dark);
        m_themeGroup->addAction(entry);
    }
    connect(m_themeGroup, &QActionGroup::triggered, this, &MainWindow::onThemeAction);

    QMenu *insert = bar->addMenu(tr("&Insert"));
    QMenu *indicators = insert->addMenu(themedIcon(iconIndicators), tr("Indicators"));
    chartCommand(indicators->addAction(tr("Moving Average (SMA)")),
                 [](ChartWindow &chart) { chart.addMovingAverage(false); });
    chartCommand(indicators->addAction(tr("Moving Average (EMA)")),
                 [](ChartWindow &chart) { chart.addMovingAverage(true); });
    chartCommand(indicators->addAction(tr("Relative Strength Index")),
                 [](ChartWindow &chart) { chart.toggleRsi(); });
    QMenu *objects = insert->addMenu(tr("Objects"));
    for (const ToolEntry &tool : tools(tr("Fibonacci Retracement")))
        chartCommand(objects->addAction(tool.text),
                     [tool = tool.tool](ChartWindow &chart) { chart.setTool(tool); });

    QMenu *charts = bar->addMenu(tr("&Charts"));
    QMenu *chartType = charts->addMenu(tr("Chart Type"));
    const QIcon typeIcons[] = {themedIcon(iconCandles), themedIcon(iconBars), themedIcon(iconLine)};
    const QString typeTexts[] = {tr("Candlesticks"), tr("Bars"), tr("Line")};
    for (int type = 0; type < 3; ++type)
        chartCommand(chartType->addAction(typeIcons[type], typeTexts[type]),
                     [type](ChartWindow &chart) { chart.setChartType(type); });
    QMenu *timeframe = charts->addMenu(tr("Timeframe"));
    const QStringList codes = timeframeCodes();
    const QStringList keys = timeframeKeys();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QAction *entry = timeframe->addAction(labelForTimeframe(codes.at(i)));
        // The chart's own keys, shown here so that they can be found; bound to the menu
        // alone, as the chart takes them itself.
        entry->setShortcut(QKeySequence(keys.at(i)));
        entry->setShortcutContext(Qt::WidgetShortcut);
        chartCommand(entry, [code = codes.at(i)](ChartWindow &chart) { chart.setTimeframe(code); });
    }
    charts->addSeparator();
    QAction *zoomIn = charts->addAction(themedIcon(iconZoomIn), tr("Zoom In"));
    zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    zoomIn->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
    chartCommand(zoomIn, [](ChartWindow &chart) { chart.zoomIn(); });
    QAction *zoomOut = charts->addAction(themedIcon(iconZoomOut), tr("Zoom Out"));
    zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    zoomOut->setShortcut(QKeySequence(Qt::Key_Minus));
    chartCommand(zoomOut, [](ChartWindow &chart) { chart.zoomOut(); });
    chartCommand(charts->addAction(themedIcon(iconRefresh), tr("Refresh")),
                 [](ChartWindow &chart) { chart.loadHistory(); });
    QAction *dataWindow = charts->addAction(tr("Data Window"));
    dataWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    chartCommand(dataWindow, [](ChartWindow &chart) { chart.showDataWindow(); });
    charts->addSeparator();
    QAction *properties = charts->addAction(themedIcon(iconInfo), tr("Properties..."));
    properties->setShortcut(QKeySequence(Qt::Key_F8));
    chartCommand(properties, [](ChartWindow &chart) { chart.showProperties(); });
    connect(charts->addAction(tr("Symbol Specification...")), &QAction::triggered, this, [this] {
        const ChartWindow *chart = activeChart();
        const QString symbol = chart ? chart->symbol() : selectedSymbol();
        if (!symbol.isEmpty())
            showSpecification(symbol);
    });

    QMenu *tools = bar->addMenu(tr("&Tools"));
    tools->addAction(newOrder);
    buildTradingKeys(tools);
    tools->addSeparator();
    QAction *depth = tools->addAction(themedIcon(iconDepth), tr("Depth of Market"));
    depth->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    connect(depth, &QAction::triggered, this, &MainWindow::toggleDepthOfMarket);
    tools->addSeparator();
    // Whether a one-click order without a stop that a short move would take the day's
    // remaining loss from is asked about, as the order dialog's is.
    m_oneClickQuestionAction = tools->addAction(tr("Ask Before Risky One-Click Orders"));
    m_oneClickQuestionAction->setObjectName(QStringLiteral("oneClickQuestionAction"));
    m_oneClickQuestionAction->setCheckable(true);
    m_oneClickQuestionAction->setChecked(true);
    connect(m_oneClickQuestionAction, &QAction::toggled, this, &MainWindow::setOneClickQuestion);
    tools->addSeparator();
    connect(tools->addAction(themedIcon(iconExperts), tr("Open Experts Folder")),
            &QAction::triggered, this, &MainWindow::openExpertsFolder);

    QMenu *window = bar->addMenu(tr("&Window"));
    connect(window->addAction(themedIcon(iconTile), tr("Tile")), &QAction::triggered, m_mdiArea,
            &QMdiArea::tileSubWindows);
    connect(window->addAction(themedIcon(iconCascade), tr("Cascade")), &QAction::triggered,
            m_mdiArea, &QMdiArea::cascadeSubWindows);
    window->addSeparator();
    connect(window->addAction(tr("Close")), &QAction::triggered, m_mdiArea,
            &QMdiArea::closeActiveSubWindow);
    window->addSeparator();
    buildPaneKeys(window);

    QMenu *help = bar->addMenu(tr("&Help"));
    QAction *guide = help->addAction(tr("User Guide"));
    guide->setObjectName(QStringLiteral("userGuideAction"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, &MainWindow::openUserGuide);
    connect(help->addAction(themedIcon(iconExperts), tr("Expert Advisors Guide...")),
            &QAction::triggered, this, &MainWindow::openEaGuide);
    connect(help->addAction(tr("Check for Updates...")), &QAction::triggered, this,
            &MainWindow::updateCheckRequested);
    help->addSeparator();
    connect(help->addAction(themedIcon(iconInfo), tr("About Korvane Terminal")),
            &QAction::triggered, this, &MainWindow::showAbout);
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
    m_accountCombo->setAccessibleName(tr("Account"));
    m_accountCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_accountCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onAccountSelected);
    standard->addWidget(m_accountCombo);
    standard->addSeparator();

    m_newChartToolAction = standard->addAction(themedIcon(iconNewChart), tr("New Chart"));
    m_newChartToolAction->setEnabled(false);
    connect(m_newChartToolAction, &QAction::triggered, m_newChartAction, &QAction::trigger);
    addDockToggle(standard, m_dockMarketWatch, tr("Market Watch"), themedIcon(iconMarketWatch));
    m_navigatorToolAction =
        addDockToggle(standard, m_dockNavigator, tr("Navigator"), themedIcon(iconNavigator));
    addDockToggle(standard, m_dockTerminal, tr("Toolbox"), themedIcon(iconToolbox));
    standard->addSeparator();

    m_newOrderToolAction = standard->addAction(themedIcon(iconNewOrder), tr("New Order"));
    m_newOrderToolAction->setToolTip(tr("New Order (F9)"));
    m_newOrderToolAction->setEnabled(false);
    connect(m_newOrderToolAction, &QAction::triggered, this, &MainWindow::openOrderDialog);

    m_algoTradingAction = standard->addAction(themedIcon(iconAlgoTrading), tr("Algo Trading"));
    m_algoTradingAction->setCheckable(true);
    m_algoTradingAction->setChecked(false);
    m_algoTradingAction->setToolTip(tr("Algo Trading — allow Expert Advisors to place orders"));
    connect(m_algoTradingAction, &QAction::toggled, this, [this](bool on) {
        m_trade->setAlgoTrading(on);
        expert(QStringLiteral("Expert"),
               on ? tr("Algo Trading enabled") : tr("Algo Trading disabled"));
    });

    QToolBar *timeframesBar = addToolBar(tr("Timeframes"));
    timeframesBar->setObjectName(QStringLiteral("toolbarTimeframes"));
    timeframesBar->setMovable(false);
    m_timeframeGroup = new QActionGroup(this);
    m_timeframeGroup->setExclusive(true);
    for (const QString &code : timeframeCodes()) {
        QAction *action = timeframesBar->addAction(labelForTimeframe(code));
        action->setCheckable(true);
        action->setData(code);
        action->setChecked(code == defaultTimeframe());
        m_timeframeGroup->addAction(action);
    }
    connect(m_timeframeGroup, &QActionGroup::triggered, this, &MainWindow::onTimeframeAction);

    standard->addSeparator();
    auto *chartTypes = new QActionGroup(this);
    chartTypes->setExclusive(true);
    const QIcon typeIcons[] = {themedIcon(iconCandles), themedIcon(iconBars), themedIcon(iconLine)};
    const QString typeTexts[] = {tr("Candlesticks"), tr("Bars"), tr("Line")};
    for (int type = 0; type < 3; ++type) {
        QAction *action = standard->addAction(typeIcons[type], typeTexts[type]);
        action->setCheckable(true);
        chartTypes->addAction(action);
        chartCommand(action, [type](ChartWindow &chart) { chart.setChartType(type); });
    }
    chartTypes->actions().constFirst()->setChecked(true);
    standard->addSeparator();

    m_autoScrollAction = standard->addAction(themedIcon(iconAutoScroll), tr("Auto Scroll"));
    m_autoScrollAction->setCheckable(true);
    m_autoScrollAction->setChecked(true);
    m_autoScrollAction->setToolTip(tr("Auto Scroll — keep the chart on the newest tick"));
    connect(m_autoScrollAction, &QAction::toggled, this, [this](bool on) {
        forActiveChart([on](ChartWindow &chart) { chart.setAutoScroll(on); });
    });
    m_chartShiftAction = standard->addAction(themedIcon(iconChartShift), tr("Chart Shift"));
    m_chartShiftAction->setCheckable(true);
    m_chartShiftAction->setChecked(false);
    m_chartShiftAction->setToolTip(tr("Chart Shift — shift the newest bar off the right border"));
    connect(m_chartShiftAction, &QAction::toggled, this, [this](bool on) {
        forActiveChart([on](ChartWindow &chart) { chart.setChartShift(on); });
    });

    QToolBar *studies = addToolBar(tr("Line Studies"));
    studies->setObjectName(QStringLiteral("toolbarStudies"));
    studies->setMovable(false);
    connect(studies->addAction(themedIcon(iconCursor), tr("Cursor")), &QAction::triggered, this,
            [this] {
                forActiveChart([](ChartWindow &chart) {
                    chart.setTool(DrawingTool::NoTool);
                    chart.setCrosshairMode(false);
                });
                m_crosshairAction->setChecked(false);
            });
    m_crosshairAction = studies->addAction(themedIcon(iconCrosshair), tr("Crosshair"));
    m_crosshairAction->setCheckable(true);
    connect(m_crosshairAction, &QAction::toggled, this, [this](bool on) {
        forActiveChart([on](ChartWindow &chart) { chart.setCrosshairMode(on); });
    });
    const QIcon toolIcons[] = {themedIcon(iconHLine), themedIcon(iconVLine),
                               themedIcon(iconTrendLine), themedIcon(iconRectangle),
                               themedIcon(iconIndicators)};
    int iconIndex = 0;
    for (const ToolEntry &tool : tools(tr("Fibonacci")))
        chartCommand(studies->addAction(toolIcons[iconIndex++], tool.text),
                     [tool = tool.tool](ChartWindow &chart) { chart.setTool(tool); });
    studies->addSeparator();
    // The Charts menu's own zoom actions, so "+" and "-" stay bound once.
    studies->addAction(findChild<QAction *>(QStringLiteral("zoomInAction")));
    studies->addAction(findChild<QAction *>(QStringLiteral("zoomOutAction")));

    // The button a toolbar shows for the entries it has no room for.
    for (QToolBar *bar : {standard, timeframesBar, studies}) {
        if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            more->setAccessibleName(tr("More %1 buttons").arg(bar->windowTitle()));
    }
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->addWidget(new QLabel(tr("For Help, press F1"), bar));
    m_userLabel = new QLabel(tr("Not logged in"), bar);
    m_userLabel->setObjectName(QStringLiteral("userLabel"));
    m_userLabel->setStyleSheet(u"color:" + Palette::userLabel.name() + u";");
    // The e-mail comes from the server's login answer: never read as markup.
    m_userLabel->setTextFormat(Qt::PlainText);
    bar->addWidget(m_userLabel);
    auto *crosshair = new StatusReadout(StatusReadout::Width::Stretch, bar);
    m_crosshairLabel = crosshair->label();
    m_crosshairLabel->setObjectName(QStringLiteral("crosshairLabel"));
    bar->addWidget(crosshair, 1);

    bar->addPermanentWidget(new QLabel(tr("Default"), bar));
    // Both change with the feed (bytes as they come, the latency with every pong).
    auto *traffic = new StatusReadout(StatusReadout::Width::FitText, bar);
    m_trafficReadout = traffic;
    m_trafficLabel = traffic->label();
    m_trafficLabel->setObjectName(QStringLiteral("trafficLabel"));
    m_trafficLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(traffic);
    auto *connection = new StatusReadout(StatusReadout::Width::FitText, bar);
    m_connectionLabel = connection->label();
    m_connectionLabel->setObjectName(QStringLiteral("connectionLabel"));
    m_connectionLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(connection);
    updateConnectionLabel();
}

void MainWindow::wireSignals()
{
    connect(m_marketWatch, &MarketWatchWidget::symbolActivated, this, &MainWindow::openChart);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::onSubWindowActivated);
    connect(m_terminalPane, &TerminalPane::tradeContextMenu, this, &MainWindow::onTradeContextMenu);
    connect(m_terminalPane, &TerminalPane::tradeDoubleClicked, this,
            &MainWindow::onTradeDoubleClicked);
    connect(m_terminalPane, &TerminalPane::tradeCloseRequested, this, &MainWindow::closeOrCancel);

    connect(m_ws, &WsClient::logMessage, m_terminalPane, &TerminalPane::journal);
    connect(m_ws, &WsClient::helloReceived, this, &MainWindow::onHello);
    connect(m_ws, &WsClient::quotesUpdated, m_marketWatch, &MarketWatchWidget::updateQuotes);
    connect(m_ws, &WsClient::quotesUpdated, m_terminalPane, &TerminalPane::updateQuotes);
    connect(m_ws, &WsClient::tradesUpdated, this, &MainWindow::onTradesUpdated);
    connect(m_ws, &WsClient::ordersChanged, this, &MainWindow::onOrdersChanged);
    connect(m_ws, &WsClient::accountUpdated, this, &MainWindow::onAccountUpdated);
    connect(m_ws, &WsClient::connected, m_session, &SessionModel::onFeedConnected);
    connect(m_ws, &WsClient::disconnected, m_session, &SessionModel::onFeedDisconnected);
    connect(m_ws, &WsClient::latencyChanged, m_session, &SessionModel::onLatencyChanged);
    connect(m_ws, &WsClient::trafficChanged, this, &MainWindow::updateTrafficLabel);
    connect(m_api, &ApiClient::unauthorized, m_session, &SessionModel::onUnauthorized);
    connect(m_session, &SessionModel::sessionExpiredChanged, this, &MainWindow::onSessionExpired);
    wireSession();
    wireSafety();
}

void MainWindow::installMarketWatchMenu()
{
    QTreeWidget *list = m_marketWatch->symbolList();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
        const QString symbol = m_marketWatch->symbolAt(pos);
        if (symbol.isEmpty())
            return;
        QMenu menu(this);
        QAction *order = menu.addAction(tr("New Order..."));
        QAction *chart = menu.addAction(tr("Chart Window"));
        menu.addSeparator();
        QAction *specification = menu.addAction(tr("Specification..."));
        QAction *chosen = menu.exec(list->viewport()->mapToGlobal(pos));
        if (chosen == order)
            openOrderDialog();
        else if (chosen == chart)
            openChart(symbol);
        else if (chosen == specification)
            showSpecification(symbol);
    });
}

void MainWindow::onNavigatorAccount(const QString &accountId)
{
    const int index = m_accountCombo->findData(accountId);
    if (index >= 0)
        m_accountCombo->setCurrentIndex(index);
}

void MainWindow::onNavigatorIndicator(const QString &kind)
{
    if (kind == u"rsi")
        forActiveChart([](ChartWindow &chart) { chart.toggleRsi(); });
    else
        forActiveChart([exponential = kind == u"ema"](ChartWindow &chart) {
            chart.addMovingAverage(exponential);
        });
}

void MainWindow::onThemeAction(QAction *action)
{
    const int mode = action->data().toInt();
    if (mode == (isDarkTheme() ? 1 : 0))
        return;
    storeTheme(mode);
    applyTheme(qApp);
    m_mdiArea->setBackground(QBrush(themeMdiBackground()));
    m_mdiArea->viewport()->update();
}

ChartWindow *MainWindow::activeChart() const
{
    auto chartOf = [](const QMdiSubWindow *window) -> ChartWindow * {
        return window ? qobject_cast<ChartWindow *>(window->widget()) : nullptr;
    };
    if (ChartWindow *chart = chartOf(m_mdiArea->activeSubWindow()))
        return chart;
    if (ChartWindow *chart = chartOf(m_mdiArea->currentSubWindow()))
        return chart;
    const auto windows = m_mdiArea->subWindowList();
    for (const QMdiSubWindow *window : windows) {
        if (ChartWindow *chart = chartOf(window))
            return chart;
    }
    return nullptr;
}

void MainWindow::forActiveChart(const std::function<void(ChartWindow &)> &f) const
{
    if (ChartWindow *chart = activeChart())
        f(*chart);
}

void MainWindow::chartCommand(QAction *action, std::function<void(ChartWindow &)> f)
{
    connect(action, &QAction::triggered, this, [this, f = std::move(f)] { forActiveChart(f); });
}

void MainWindow::onTimeframeAction(QAction *action)
{
    const QString code = action->data().toString();
    forActiveChart([&code](ChartWindow &chart) { chart.setTimeframe(code); });
}

void MainWindow::onSubWindowActivated(QMdiSubWindow *window)
{
    if (!window)
        return;
    if (auto *chart = qobject_cast<ChartWindow *>(window->widget()))
        syncToolbarWithChart(chart);
}

void MainWindow::checkTimeframe(const QString &code)
{
    const auto actions = m_timeframeGroup->actions();
    for (QAction *action : actions) {
        if (action->data().toString() == code) {
            action->setChecked(true);
            return;
        }
    }
}

void MainWindow::syncToolbarWithChart(ChartWindow *chart)
{
    checkTimeframe(chart->timeframe());
    // Signals blocked: the chart's own state must not be sent back to it.
    const QSignalBlocker crosshair(m_crosshairAction);
    const QSignalBlocker autoScroll(m_autoScrollAction);
    const QSignalBlocker chartShift(m_chartShiftAction);
    m_crosshairAction->setChecked(chart->isCrosshairMode());
    m_autoScrollAction->setChecked(chart->isAutoScroll());
    m_chartShiftAction->setChecked(chart->isChartShift());
}

QString MainWindow::selectedSymbol() const
{
    return m_marketWatch->selectedSymbol();
}

void MainWindow::journal(const QString &source, const QString &message)
{
    m_terminalPane->journal(source, message);
}

void MainWindow::expert(const QString &source, const QString &message)
{
    m_terminalPane->expert(source, message);
}
