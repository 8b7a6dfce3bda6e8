#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "look/brandimages.h"
#include "look/palette.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "market/timeframes.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/pricefreshness.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "panes/alertspane.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/newspane.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/ruleguard.h"
#include "ui/statusreadout.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>

void MainWindow::setUser(const UserRecord &user)
{
    m_session->setUser(user);
    const QString &email = user.email;
    m_userLabel->setText(email);
    journal(QStringLiteral("Auth"),
            tr("Logged in as %1 on %2").arg(email, SettingsStore::instance().serverUrl()));
    m_session->refreshAccounts();
    m_ws->start();
}

QString MainWindow::currentAccountId() const
{
    return m_session->activeAccountId();
}

void MainWindow::wireSession()
{
    connect(m_session, &SessionModel::accountsChanged, this, &MainWindow::onAccountsChanged);
    connect(m_session, &SessionModel::activeAccountChanged, this,
            &MainWindow::onActiveAccountChanged);
    connect(m_session, &SessionModel::tradesChanged, this, &MainWindow::onSessionTradesChanged);
    connect(m_session, &SessionModel::historyChanged, this, &MainWindow::onSessionHistoryChanged);
    connect(m_session, &SessionModel::tradeProfitChanged, m_terminalPane,
            &TerminalPane::updateTradePnl);
    connect(m_session, &SessionModel::summaryChanged, this, &MainWindow::showAccountSummary);
    connect(m_session, &SessionModel::connectionChanged, this, &MainWindow::updateConnectionLabel);
    connect(m_session, &SessionModel::accountsLoadFailed, this, [this](const QString &error) {
        journal(QStringLiteral("Network"), tr("Failed to load accounts: %1").arg(error));
    });
    connect(m_session, &SessionModel::openTradesLoadFailed, this, [this](const QString &error) {
        journal(QStringLiteral("Network"), tr("Failed to load trades: %1").arg(error));
    });
}

void MainWindow::onAccountsChanged()
{
    const QList<AccountRecord> &accounts = m_session->accounts();
    m_navigator->setAccounts(accounts);
    m_navigator->setActiveAccount(m_session->activeAccountId());

    const QSignalBlocker blocker(m_accountCombo);
    m_accountCombo->clear();
    for (const AccountRecord &account : accounts) {
        const QString text =
            QStringLiteral("%1  [%2]  %3")
                .arg(account.label(), account.status, formatMoney(account.balance));
        m_accountCombo->addItem(text, account.id);
    }
    const QString active = m_session->activeAccountId();
    m_accountCombo->setCurrentIndex(active.isEmpty() ? -1 : m_accountCombo->findData(active));
}

void MainWindow::onActiveAccountChanged(const QString &accountId)
{
    {
        const QSignalBlocker blocker(m_accountCombo);
        const int index = m_accountCombo->findData(accountId);
        if (index >= 0)
            m_accountCombo->setCurrentIndex(index);
    }
    if (accountId.isEmpty())
        return;
    m_navigator->setActiveAccount(accountId);
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->setAccountId(accountId);
}

void MainWindow::onAccountSelected(int index)
{
    if (index < 0 || index >= m_accountCombo->count())
        return;
    m_session->selectAccount(m_accountCombo->itemData(index).toString());
}

void MainWindow::onSessionTradesChanged()
{
    const QList<TradeRecord> &open = m_session->openTrades();
    const QList<TradeRecord> &pending = m_session->pendingTrades();
    m_terminalPane->setOpenRows(open, pending, m_session->digitsBySymbol());
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts) {
        chart->setAccountCurrency(m_guard ? m_guard->currency() : QString());
        chart->setTradeRecords(open, pending);
    }
}

void MainWindow::onSessionHistoryChanged()
{
    m_terminalPane->setHistoryRows(m_session->history(), m_session->digitsBySymbol());
}

void MainWindow::showAccountSummary()
{
    if (!m_session->hasSummary()) {
        m_terminalPane->clearAccountSummary();
        return;
    }
    m_terminalPane->setAccountSummary(m_session->balance(), m_session->equity(),
                                      m_session->margin(), m_session->freeMargin(),
                                      m_session->profit());
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->setAccountValues(m_session->balance(), m_session->equity());
}

void MainWindow::onHello(const FeedHello &hello)
{
    // The model rebuilds the symbol map and reloads the accounts.
    m_session->onHello(hello);

    m_marketWatch->setSymbols(m_session->symbols());
    m_marketWatch->updateQuotes(hello.prices);
    fitMarketWatchDock();

    const bool any = m_session->hasSymbols();
    m_newChartAction->setEnabled(any);
    m_newChartToolAction->setEnabled(any);
    m_newOrderToolAction->setEnabled(any);

    m_alertsPane->setSymbolNames(m_session->symbolNames());

    m_newsPane->refresh();
    // Drawings a chart could not store while the connection was down go out again.
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->onHello();

    if (m_restoreChartsPending && m_mdiArea->subWindowList().isEmpty()) {
        m_restoreChartsPending = false;
        restoreCharts();
    }
}

void MainWindow::onTradesUpdated(const QList<TradeProfit> &rows)
{
    m_session->onTradesUpdated(rows);
}

void MainWindow::onOrdersChanged(const OrdersChange &event)
{
    const QString &reason = event.closeReason;
    const bool filled = event.filled;
    journal(QStringLiteral("Trade"), reason.isEmpty()
                                         ? tr("Orders changed — refreshing")
                                         : tr("Orders changed (%1) — refreshing").arg(reason));
    if (filled)
        expert(QStringLiteral("Execution"), tr("Pending order filled"));
    else if (reason.isEmpty())
        expert(QStringLiteral("Execution"), tr("Order state changed"));
    else
        expert(QStringLiteral("Execution"), tr("Position closed (%1)").arg(reason));

    if (filled) {
        playSound(SoundFill);
        TrayNotifier::show(m_trayIcon, tr("Order Filled"),
                           tr("A pending order on %1 was filled.").arg(shortId(event.accountId)),
                           QSystemTrayIcon::Information, 8000);
    } else if (reason == u"SL" || reason == u"TP") {
        playSound(SoundFill);
        TrayNotifier::show(m_trayIcon, tr("Position Closed (%1)").arg(reason),
                           tr("A position hit its %1.").arg(reason), QSystemTrayIcon::Information,
                           8000);
    } else if (!reason.isEmpty()) {
        playSound(SoundClose);
    }

    m_session->onOrdersChanged(event);
}

void MainWindow::onAccountUpdated(const AccountUpdate &event)
{
    const QString &status = event.status;
    const QString &account = event.accountId;
    journal(QStringLiteral("Account"), tr("Account %1 status changed to %2").arg(account, status));
    if (status == u"FAILED") {
        TrayNotifier::show(m_trayIcon, tr("Account Failed"),
                           tr("An account breached its risk limit and was closed."),
                           QSystemTrayIcon::Critical, 12000);
        playSound(SoundError);
    } else if (status == u"PASSED") {
        TrayNotifier::show(m_trayIcon, tr("Challenge Passed"),
                           tr("An account passed its target — pending review."),
                           QSystemTrayIcon::Information, 12000);
    }
    m_session->onAccountUpdated(event);
}

void MainWindow::onSessionExpired()
{
    // Every request of the dead session fails the same way: one line, and the feed stops
    // knocking with the refused token until the next login starts it again.
    journal(QStringLiteral("Auth"),
            tr("Session expired — please restart the terminal and log in again."));
    m_ws->stop();
    m_freshness->onStopped();
}

void MainWindow::updateTrafficLabel(qlonglong rxBytes, qlonglong txBytes)
{
    const TrafficShown shown{rxBytes / 1024, txBytes / 1024, m_session->feedConnected()};
    if (shown == m_trafficShown)
        return;
    m_trafficShown = shown;
    // Most messages change the count; it is painted with the next frame of the window.
    m_trafficReadout->setTextWithNextFrame(
        QStringLiteral("<span style='color:%1'>●</span> %2 / %3 Kb")
            .arg((shown.connected ? Palette::online : Palette::offline).name())
            .arg(shown.rxKb)
            .arg(shown.txKb));
}

QString MainWindow::checkedTimeframe() const
{
    if (QAction *checked = m_timeframeGroup->checkedAction())
        return checked->data().toString();
    return defaultTimeframe();
}

QList<ChartWindow *> MainWindow::chartWindows() const
{
    QList<ChartWindow *> charts;
    const auto windows = m_mdiArea->subWindowList();
    for (const QMdiSubWindow *window : windows) {
        if (auto *chart = qobject_cast<ChartWindow *>(window->widget()))
            charts << chart;
    }
    return charts;
}

void MainWindow::openChart(const QString &symbol)
{
    if (!m_session->hasSymbol(symbol))
        return;
    const auto windows = m_mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        const auto *chart = qobject_cast<ChartWindow *>(window->widget());
        if (chart && chart->symbol() == symbol) {
            m_mdiArea->setActiveSubWindow(window);
            return;
        }
    }
    createChartWindow(symbol, checkedTimeframe());
}

ChartWindow *MainWindow::createChartWindow(const QString &symbol, const QString &timeframe)
{
    const SymbolRecord record = m_session->symbol(symbol);
    auto *chart =
        new ChartWindow(m_api, symbol, record.digits, timeframe, m_session->activeAccountId());
    chart->setDescription(record.description);

    connect(chart, &ChartWindow::logMessage, m_terminalPane, &TerminalPane::journal);
    connect(m_ws, &WsClient::quotesUpdated, chart, &ChartWindow::onPrices);
    connect(chart, &ChartWindow::modifyLevelRequested, this, &MainWindow::onChartModifyLevel);
    connect(chart, &ChartWindow::quickTradeRequested, this, &MainWindow::onQuickTrade);
    connect(chart, &ChartWindow::focusLeft, this,
            [this](bool forward) { focusPane(forward ? 1 : -1); });
    connect(chart, &ChartWindow::specificationRequested, this, &MainWindow::showSpecification);
    wireChartExperts(chart);
    connect(chart, &ChartWindow::crosshairMoved, m_crosshairLabel, &QLabel::setText);
    connect(chart, &ChartWindow::autoScrollChanged, this, [this, chart](bool on) {
        if (activeChart() != chart)
            return;
        const QSignalBlocker blocker(m_autoScrollAction);
        m_autoScrollAction->setChecked(on);
    });
    connect(chart, &ChartWindow::timeframeChanged, this, [this, chart](const QString &code) {
        if (activeChart() == chart)
            checkTimeframe(code);
        chartsChanged();
    });
    chart->setAccountCurrency(m_guard ? m_guard->currency() : QString());
    chart->setTradeRecords(m_session->openTrades(), m_session->pendingTrades());
    connect(m_session, &SessionModel::tradeProfitChanged, chart, &ChartWindow::setTradeProfit);
    attachSafety(chart);

    QMdiSubWindow *window = m_mdiArea->addSubWindow(chart);
    window->setWindowIcon(appIcon());
    window->resize(760, 460);
    window->show();
    connect(window, &QObject::destroyed, this, &MainWindow::chartsChanged);
    chartsChanged();
    return chart;
}
