#pragma once

#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "experts/savedexpert.h"
#include "net/accountupdate.h"
#include "net/feedhello.h"
#include "net/orderschange.h"
#include "net/outagetracker.h"
#include "net/pricefreshness.h"
#include "net/pricequotes.h"
#include "net/tradeprofit.h"
#include "net/traderecord.h"
#include "net/userrecord.h"
#include "trading/riskcalculator.h"
#include "trading/ruleguard.h"
#include "trading/ruleheadroom.h"
#include "trading/tradecommands.h"

#include <optional>

#include <functional>

class AlertsPane;
class ApiClient;
class ChartWindow;
class ExpertsFolderWatcher;
class MarketWatchWidget;
class NavigatorWidget;
class NewsPane;
class NoticeBar;
class OrderDialog;
class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QIcon;
class QLabel;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class QToolBar;
class SessionModel;
class StatusReadout;
class TerminalPane;
class WsClient;

// The terminal's one top-level window of a session: chart sub-windows in a tabbed central
// area, the Market Watch, Navigator and Toolbox docks, menus, toolbars, status bar and tray
// icon. It owns the session's REST and feed clients, the session model and the trade commands,
// fans the feed's data out to the panes and charts, which never hold the feed themselves, and
// shows the model and what the commands report.
//
// The implementation is split by concern: mainwindow.cpp (frame), mainwindowsession.cpp
// (accounts, trades, feed events), mainwindowtrade.cpp (trade commands), mainwindowlayout.cpp
// (layout persistence), mainwindowmarket.cpp (market windows, guides, about),
// mainwindowexperts.cpp (Expert Advisors), mainwindowsafety.cpp (the rule guard, the account's
// status, refusals), mainwindowfeed.cpp (the feed's state and stale prices) and
// mainwindowkeys.cpp (the keyboard's ways around the window).
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Starts the session with the login answer: accounts over REST, then the feed.
    void setUser(const UserRecord &user);

    QString currentAccountId() const;
    SessionModel *session() const { return m_session; }
    bool algoTradingEnabled() const;
    ApiClient *apiClient() const { return m_api; }
    WsClient *feedClient() const { return m_ws; }
    MarketWatchWidget *marketWatch() const { return m_marketWatch; }
    NavigatorWidget *navigator() const { return m_navigator; }
    TerminalPane *terminalPane() const { return m_terminalPane; }
    AlertsPane *alertsPane() const { return m_alertsPane; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    // The chart of the active sub-window, else of the current one, else the first chart in
    // the area's list; nullptr when no chart is open.
    ChartWindow *activeChart() const;

    // The clock of the stale-price and outage checks (milliseconds, never going back); tests
    // replace it so that a minute passes at once.
    void setSafetyClock(const std::function<qint64()> &clock);
    PriceFreshness *priceFreshness() const;
    RuleGuard *ruleGuard() const { return m_guard; }
    // The notices over the chart area: an account that ended, what changed while offline.
    NoticeBar *notices() const { return m_notices; }

public slots:
    void onHello(const FeedHello &hello);
    void onTradesUpdated(const QList<TradeProfit> &rows);
    void onOrdersChanged(const OrdersChange &event);
    void onAccountUpdated(const AccountUpdate &event);
    void onAccountSelected(int index);
    void openChart(const QString &symbol);
    void onTimeframeAction(QAction *action);
    void onSubWindowActivated(QMdiSubWindow *window);
    void openOrderDialog();
    void onTradeContextMenu(const QPoint &globalPos, const TradeRecord &trade);
    void onTradeDoubleClicked(const TradeRecord &trade);
    void onChartModifyLevel(const QString &tradeId, const QString &kind, double price);
    void onQuickTrade(const QString &symbol, const QString &side, double lots);
    void showSpecification(const QString &symbol);
    void togglePopupPrices();
    void toggleDepthOfMarket();
    // An expert's order, and its close-all with the positions that are its own; answered, when
    // set, hears how each ended.
    void onExpertOrder(const QJsonObject &body, const TradeCommands::OrderAnswer &answered = {});
    void onExpertCloseAll(const QString &symbol, const QList<TradeRecord> &positions,
                          const TradeCommands::CloseAnswer &answered = {});

signals:
    // Help > Check for Updates...: the update checker shows its window and checks now.
    void updateCheckRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Frame (mainwindow.cpp).
    void buildCentralArea();
    void buildDocks();
    void buildTrayIcon();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void wireSignals();
    void installMarketWatchMenu();
    void onNavigatorAccount(const QString &accountId);
    void onNavigatorIndicator(const QString &kind);
    QAction *addDockToggle(QToolBar *bar, QDockWidget *dock, const QString &text,
                           const QIcon &icon);
    void forActiveChart(const std::function<void(ChartWindow &)> &f) const;
    // Runs f on the active chart whenever the action is triggered.
    void chartCommand(QAction *action, std::function<void(ChartWindow &)> f);
    void checkTimeframe(const QString &code);
    void onThemeAction(QAction *action);
    void showFromTray();
    void syncToolbarWithChart(ChartWindow *chart);
    QString selectedSymbol() const;
    void journal(const QString &source, const QString &message);
    void expert(const QString &source, const QString &message);

    // Session (mainwindowsession.cpp).
    void wireSession();
    void onAccountsChanged();
    void onActiveAccountChanged(const QString &accountId);
    void onSessionTradesChanged();
    void onSessionHistoryChanged();
    void showAccountSummary();
    void updateConnectionLabel();
    void updateTrafficLabel(qlonglong rxBytes, qlonglong txBytes);
    void onSessionExpired();
    ChartWindow *createChartWindow(const QString &symbol, const QString &timeframe);
    QString checkedTimeframe() const;
    QList<ChartWindow *> chartWindows() const;

    // Trade commands (mainwindowtrade.cpp): the questions, then the command.
    void wireTradeCommands();
    void openModifyDialog(const TradeRecord &trade);
    void closeTrade(const TradeRecord &trade);
    void cancelOrder(const TradeRecord &trade);
    // What the trade's menu offers first: close the position (asked first) or cancel the order.
    void closeOrCancel(const TradeRecord &trade);

    // Expert Advisors (mainwindowexperts.cpp).
    void installExampleExperts();
    // Lists the Experts folder in the Navigator and follows it from then on.
    void scanExperts();
    // A script of a running expert changed on disk or left the folder: the expert keeps the
    // code it loaded, and its charts say so.
    void onExpertFileChanged(const QString &path, bool removed);
    void openEaGuide();
    void openExpertsFolder();
    void attachExpertToActiveChart(const QString &path);
    void wireChartExperts(ChartWindow *chart);
    // The Navigator's list of the charts each expert runs on.
    void showRunningExperts();
    void stopExpertsForAccount(const QString &accountId);
    // The expert the layout keeps for the chart: the running one, else the one still waiting
    // for its account.
    std::optional<SavedExpert> savedExpert(const ChartWindow *chart) const;
    // A restored chart's saved expert waits for the account it ran on.
    void restoreExpert(ChartWindow *chart, const QJsonValue &stored);
    // Attaches the waiting experts of the active account; the others say what they wait for.
    void attachWaitingExperts();
    // Trading safety (mainwindowsafety.cpp): money at risk, the rule guard and its headroom,
    // the account's status, refusals shown where they were sent, and what happened while the
    // feed was down.
    void wireSafety();
    // The calculator with the session's symbols, last prices and the account currency.
    RiskCalculator riskCalculator() const;
    // The guard follows the active account and its figures.
    void updateGuard();
    // The figures after the summary: the account's status or its rule headroom, the open risk.
    void showSummaryNotes();
    void onActiveAccountStatus(const QString &accountId, const QString &status);
    void prepareOrderDialog(OrderDialog *dialog);
    // Whether a changed stop, target or trigger may be sent: asks what the guard asks about.
    bool confirmChange(const TradeRecord &trade, const QJsonObject &body, RuleGuard::Path path);
    // Whether the guard lets a one-click order go, asking when it asks (the trader may turn
    // the question off for one-click orders there).
    bool confirmQuickTrade(const QString &symbol, const QString &side, double lots);
    bool askQuestion(const QString &text, QWidget *parent, bool offerOneClickOff);
    void setOneClickQuestion(bool on);
    QString pipValueText(const QString &symbol, double lots) const;
    void attachSafety(ChartWindow *chart);
    // Shows a refusal where the command was sent: its chart, else the Toolbox.
    void showRefusal(const TradeCommands::Failure &failure);
    void reportOutageChanges();

    // The feed's state (mainwindowfeed.cpp): the connection indicator, prices shown as stale
    // wherever they are shown while they are not live, and reconnecting at once.
    void wireFeedState();
    void onFeedStateChanged();
    void showStalePrices(const QHash<QString, PriceFreshness::Stale> &stale);
    void showDepthStale();
    // Why the one-click panels take no order now (the account, the prices); empty when they do.
    QString oneClickBlockedReason() const;
    void updateOneClickPanels();
    void reconnectNow();

    // Market windows, guides and about (mainwindowmarket.cpp).
    void showAbout();
    // Puts a new tool window over the right end of the active chart (or the chart area), left
    // of other (the other market window) when that one is shown there.
    void placeBeside(QWidget *tool, const QWidget *other) const;
    // F1: the user guide, copied to the private temporary folder, in the desktop's browser.
    void openUserGuide();
    void updateDepth(const PriceQuotes &quotes);

    // Keyboard (mainwindowkeys.cpp): F6 and Shift+F6 between the main areas, the trading
    // keys.
    void buildPaneKeys(QMenu *window);
    QList<QWidget *> paneAreas() const;
    // The widget of an area that takes the focus; nullptr when the area has none now.
    QWidget *paneFocusTarget(QWidget *area) const;
    // Moves the focus to the next (step 1) or previous (step -1) area that can take it.
    void focusPane(int step);
    // Shift+B, Shift+S and Ctrl+Shift+W, on the active chart.
    void buildTradingKeys(QMenu *menu);
    void tradeByKey(const QString &side);
    void closeActiveSymbolByKey();
    // How long the status bar says why a key did nothing.
    static constexpr int keyMessageMs = 6000;

    // Layout (mainwindowlayout.cpp).
    void restoreWindowLayout();
    void restoreCharts();
    void saveCharts();
    // The open charts as "charts/layout" stores them.
    QByteArray chartsLayout() const;
    // Writes what of the layout differs from what was written last, so that a crash loses at
    // most the last moments: run every second and shortly after a chart opens, closes or
    // changes its timeframe.
    void writeLayout();
    // A chart opened, closed or changed its timeframe: the layout is written soon, once for a
    // burst of such changes.
    void chartsChanged();
    void restoreDefaultLayout();
    // No stored geometry: most of the screen, maximised.
    void placeForFirstStart();
    // Widens the Market Watch dock of the default layout to its columns, once.
    void fitMarketWatchDock();
    void takeLayoutSnapshot();
    void repairDocks();

    ApiClient *m_api = nullptr;
    WsClient *m_ws = nullptr;
    SessionModel *m_session = nullptr;
    TradeCommands *m_trade = nullptr;
    RiskCalculator m_risk;
    OutageTracker m_outage;
    PriceFreshness *m_freshness = nullptr;
    RuleGuard *m_guard = nullptr;
    NoticeBar *m_notices = nullptr;
    QAction *m_reconnectAction = nullptr;
    QAction *m_oneClickQuestionAction = nullptr;

    QMdiArea *m_mdiArea = nullptr;
    QDockWidget *m_dockMarketWatch = nullptr;
    QDockWidget *m_dockNavigator = nullptr;
    QDockWidget *m_dockTerminal = nullptr;
    MarketWatchWidget *m_marketWatch = nullptr;
    NavigatorWidget *m_navigator = nullptr;
    TerminalPane *m_terminalPane = nullptr;
    NewsPane *m_newsPane = nullptr;
    AlertsPane *m_alertsPane = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;

    QComboBox *m_accountCombo = nullptr;
    QLabel *m_userLabel = nullptr;
    QLabel *m_crosshairLabel = nullptr;
    QLabel *m_trafficLabel = nullptr;
    StatusReadout *m_trafficReadout = nullptr;
    // What the traffic label shows: whole kilobytes received and sent, and the dot's colour.
    // Most messages change neither count.
    struct TrafficShown
    {
        qlonglong rxKb = -1;
        qlonglong txKb = -1;
        bool connected = false;
        bool operator==(const TrafficShown &) const = default;
    };
    TrafficShown m_trafficShown;
    QLabel *m_connectionLabel = nullptr;
    QAction *m_newChartAction = nullptr;
    QAction *m_newChartToolAction = nullptr;
    QAction *m_newOrderToolAction = nullptr;
    QAction *m_navigatorToolAction = nullptr;
    QAction *m_crosshairAction = nullptr;
    QAction *m_autoScrollAction = nullptr;
    QAction *m_chartShiftAction = nullptr;
    QAction *m_algoTradingAction = nullptr;
    QActionGroup *m_timeframeGroup = nullptr;
    QActionGroup *m_themeGroup = nullptr;

    // The account the running experts were started under.
    QString m_expertAccountId;
    ExpertsFolderWatcher *m_expertsWatcher = nullptr;
    // Experts of the restored layout, each waiting on its chart until its account is active.
    struct WaitingExpert
    {
        QPointer<ChartWindow> chart;
        SavedExpert saved;
        bool told = false; // the Experts tab says what it waits for
    };
    QList<WaitingExpert> m_waitingExperts;

    bool m_restoreChartsPending = true;

    QWidget *m_popupPricesWindow = nullptr;
    MarketWatchWidget *m_popupMarketWatch = nullptr;
    QWidget *m_domWindow = nullptr;
    QTableWidget *m_domTable = nullptr;
    QString m_domSymbol;
    double m_domBid = 0; // the last prices of m_domSymbol
    double m_domAsk = 0;

    QTimer *m_layoutTimer = nullptr;
    QTimer *m_layoutWriteTimer = nullptr;
    // What was last written of the layout (or read, before anything was written).
    QByteArray m_writtenGeometry;
    QByteArray m_writtenState;
    QByteArray m_writtenCharts;
    QByteArray m_layoutSnapshot;
    int m_leftDockWidth = 260;
    bool m_fitMarketWatchPending = false;
    int m_bottomDockHeight = 180;
};
