#include "ui/mainwindow.h"

#include "app/settingsstore.h"
#include "chart/chartwindow.h"
#include "look/brandimages.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "panes/alertspane.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/newspane.h"
#include "panes/terminalpane.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

QString unexpectedAnswer()
{
    return QCoreApplication::translate("MainWindow", "Unexpected server response");
}

} // namespace

void MainWindow::setUser(const QJsonObject &user)
{
    m_user = user;
    const QString email = user.value(QLatin1String("email")).toString();
    m_userLabel->setText(email);
    journal(QStringLiteral("Auth"),
            tr("Logged in as %1 on %2").arg(email, SettingsStore::instance().serverUrl()));
    refreshAccounts();
    m_ws->start();
}

void MainWindow::refreshAccounts()
{
    m_api->get(
        ApiPaths::accounts(), this, [this](const QJsonDocument &document, const QString &error) {
            if (!error.isEmpty() || !document.isArray()) {
                if (m_api->answeringUnauthorized())
                    return;
                journal(QStringLiteral("Network"),
                        tr("Failed to load accounts: %1")
                            .arg(error.isEmpty() ? unexpectedAnswer() : error));
                return;
            }
            m_accounts = document.array();
            m_navigator->setAccounts(m_accounts);

            const QString previousId = m_currentAccountId;
            int previousIndex = -1;
            m_suppressAccountSelection = true;
            m_accountCombo->clear();
            const QLocale english(QLocale::English);
            for (const QJsonValue &value : std::as_const(m_accounts)) {
                const QJsonObject account = value.toObject();
                const QString id = account.value(QLatin1String("id")).toString();
                const QString text =
                    QStringLiteral("%1  [%2]  %3")
                        .arg(accountLabel(account),
                             account.value(QLatin1String("status")).toString(),
                             english.toString(jsonNumber(account.value(QLatin1String("balance"))),
                                              'f', 2));
                m_accountCombo->addItem(text, id);
                if (!previousId.isEmpty() && id == previousId)
                    previousIndex = m_accountCombo->count() - 1;
            }
            m_suppressAccountSelection = false;

            if (m_accountCombo->count() == 0) {
                m_currentAccountId.clear();
                updateAccountSummary();
                return;
            }

            int index = previousIndex;
            if (index < 0) {
                for (qsizetype i = 0; i < m_accounts.size(); ++i) {
                    const QJsonObject account = m_accounts.at(i).toObject();
                    if (!account.value(QLatin1String("isWallet")).toBool() &&
                        account.value(QLatin1String("status")).toString() == u"ACTIVE") {
                        index = static_cast<int>(i);
                        break;
                    }
                }
            }
            if (index < 0)
                index = 0;
            m_suppressAccountSelection = true;
            m_accountCombo->setCurrentIndex(index);
            m_suppressAccountSelection = false;
            // Explicitly, so that an unchanged index still reloads the trades.
            onAccountSelected(index);
        });
}

void MainWindow::onAccountSelected(int index)
{
    if (m_suppressAccountSelection || index < 0 || index >= m_accountCombo->count())
        return;
    const QString id = m_accountCombo->itemData(index).toString();
    if (id.isEmpty())
        return;
    m_currentAccountId = id;
    m_navigator->setActiveAccount(id);
    m_pnlById.clear();
    m_usedMargin = 0;
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->setAccountId(id);
    refreshOpenTrades();
    refreshHistory();
    updateAccountSummary();
}

void MainWindow::refreshOpenTrades()
{
    if (m_currentAccountId.isEmpty())
        return;
    const QString accountId = m_currentAccountId;
    m_api->get(ApiPaths::openTrades(accountId), this,
               [this, accountId](const QJsonDocument &document, const QString &error) {
                   if (accountId != m_currentAccountId)
                       return;
                   if (!error.isEmpty() || !document.isArray()) {
                       if (m_api->answeringUnauthorized())
                           return;
                       journal(QStringLiteral("Network"),
                               tr("Failed to load trades: %1")
                                   .arg(error.isEmpty() ? unexpectedAnswer() : error));
                       return;
                   }
                   const QJsonArray open = document.array();
                   m_pnlById.clear();
                   m_usedMargin = 0;
                   for (const QJsonValue &value : open) {
                       const QJsonObject trade = value.toObject();
                       m_pnlById.insert(trade.value(QLatin1String("id")).toString(),
                                        jsonNumber(trade.value(QLatin1String("pnl"))));
                       m_usedMargin += jsonNumber(trade.value(QLatin1String("margin")));
                   }
                   updateAccountSummary();

                   m_api->get(ApiPaths::pendingTrades(accountId), this,
                              [this, accountId, open](const QJsonDocument &pendingDocument,
                                                      const QString &pendingError) {
                                  if (accountId != m_currentAccountId)
                                      return;
                                  m_openTrades = open;
                                  m_pendingTrades = pendingError.isEmpty() ? pendingDocument.array()
                                                                           : QJsonArray();
                                  m_terminalPane->setOpenRows(m_openTrades, m_pendingTrades,
                                                              digitsBySymbol());
                                  const auto charts = chartWindows();
                                  for (ChartWindow *chart : charts)
                                      chart->setTrades(m_openTrades, m_pendingTrades);
                              });
               });
}

void MainWindow::refreshHistory()
{
    if (m_currentAccountId.isEmpty())
        return;
    const QString accountId = m_currentAccountId;
    m_api->get(ApiPaths::tradeHistory(accountId), this,
               [this, accountId](const QJsonDocument &document, const QString &error) {
                   if (accountId != m_currentAccountId || !error.isEmpty())
                       return;
                   m_terminalPane->setHistoryRows(document.array(), digitsBySymbol());
               });
}

void MainWindow::updateAccountSummary()
{
    QJsonObject account;
    bool found = false;
    for (const QJsonValue &value : std::as_const(m_accounts)) {
        const QJsonObject candidate = value.toObject();
        if (!m_currentAccountId.isEmpty() &&
            candidate.value(QLatin1String("id")).toString() == m_currentAccountId) {
            account = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        m_terminalPane->clearAccountSummary();
        return;
    }
    const double balance = jsonNumber(account.value(QLatin1String("balance")));
    double profit = 0;
    for (double pnl : std::as_const(m_pnlById))
        profit += pnl;
    const double equity = balance + profit;
    const double freeMargin = equity - m_usedMargin;
    m_terminalPane->setAccountSummary(balance, equity, m_usedMargin, freeMargin, profit);
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->setAccountValues(balance, equity);
}

void MainWindow::onHello(const QJsonObject &hello)
{
    m_symbols = hello.value(QLatin1String("symbols")).toArray();
    m_symbolMap.clear();
    for (const QJsonValue &value : std::as_const(m_symbols)) {
        const QJsonObject symbol = value.toObject();
        const QString name = symbol.value(QLatin1String("name")).toString();
        if (!name.isEmpty())
            m_symbolMap.insert(name, symbol);
    }

    m_marketWatch->setSymbols(m_symbols);
    m_marketWatch->updatePrices(hello.value(QLatin1String("prices")).toObject());

    const bool any = !m_symbolMap.isEmpty();
    m_newChartAction->setEnabled(any);
    m_newChartToolAction->setEnabled(any);
    m_newOrderToolAction->setEnabled(any);

    QStringList names = m_symbolMap.keys();
    std::sort(names.begin(), names.end());
    m_alertsPane->setSymbolNames(names);

    refreshAccounts();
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

void MainWindow::onTradesUpdated(const QJsonArray &rows)
{
    bool matched = false;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (m_currentAccountId.isEmpty() ||
            row.value(QLatin1String("accountId")).toString() != m_currentAccountId)
            continue;
        const QString id = row.value(QLatin1String("id")).toString();
        const double pnl = jsonNumber(row.value(QLatin1String("pnl")));
        m_pnlById.insert(id, pnl);
        m_terminalPane->updateTradePnl(id, pnl);
        matched = true;
    }
    if (matched)
        updateAccountSummary();
}

void MainWindow::onOrdersChanged(const QJsonObject &event)
{
    const QString reason = event.value(QLatin1String("closeReason")).toString();
    const bool filled = event.value(QLatin1String("filled")).toBool();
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
                           tr("A pending order on %1 was filled.")
                               .arg(shortId(event.value(QLatin1String("accountId")).toString())),
                           QSystemTrayIcon::Information, 8000);
    } else if (reason == u"SL" || reason == u"TP") {
        playSound(SoundFill);
        TrayNotifier::show(m_trayIcon, tr("Position Closed (%1)").arg(reason),
                           tr("A position hit its %1.").arg(reason), QSystemTrayIcon::Information,
                           8000);
    } else if (!reason.isEmpty()) {
        playSound(SoundClose);
    }

    refreshAccounts();
    refreshOpenTrades();
    refreshHistory();
}

void MainWindow::onAccountUpdated(const QJsonObject &event)
{
    const QString status = event.value(QLatin1String("status")).toString();
    const QString account = event.value(QLatin1String("accountId")).toString();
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
    refreshAccounts();
}

void MainWindow::onUnauthorized()
{
    journal(QStringLiteral("Auth"),
            tr("Session expired — please restart the terminal and log in again."));
}

void MainWindow::onFeedConnected()
{
    m_feedConnected = true;
    updateConnectionLabel();
}

void MainWindow::onFeedDisconnected()
{
    m_feedConnected = false;
    m_latencyMs = -1;
    updateConnectionLabel();
}

void MainWindow::onLatencyChanged(int ms)
{
    m_latencyMs = ms;
    updateConnectionLabel();
}

void MainWindow::updateConnectionLabel()
{
    const QString server = SettingsStore::instance().serverUrl().toHtmlEscaped();
    QString text;
    if (m_feedConnected) {
        text = QStringLiteral("<span style='color:#26d367'>●</span> %1 — %2")
                   .arg(tr("Connected"), server);
        if (m_latencyMs >= 0)
            text += tr(" (%1 ms)").arg(m_latencyMs);
    } else {
        text = QStringLiteral("<span style='color:#ff6b6b'>●</span> %1 — %2")
                   .arg(tr("Disconnected"), server);
    }
    m_connectionLabel->setText(text);
}

void MainWindow::updateTrafficLabel(qlonglong rxBytes, qlonglong txBytes)
{
    m_trafficLabel->setText(
        QStringLiteral("<span style='color:%1'>●</span> %2 / %3 Kb")
            .arg(m_feedConnected ? QStringLiteral("#26d367") : QStringLiteral("#ff6b6b"))
            .arg(rxBytes / 1024)
            .arg(txBytes / 1024));
}

QString MainWindow::checkedTimeframe() const
{
    if (QAction *checked = m_timeframeGroup->checkedAction())
        return checked->data().toString();
    return QStringLiteral("15m");
}

QHash<QString, int> MainWindow::digitsBySymbol() const
{
    return digitsMap(m_symbols);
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
    if (m_symbolMap.isEmpty() || !m_symbolMap.contains(symbol))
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
    const QJsonObject record = m_symbolMap.value(symbol);
    auto *chart =
        new ChartWindow(m_api, symbol, ::symbolDigits(record), timeframe, m_currentAccountId);
    chart->setDescription(record.value(QLatin1String("description")).toString());

    connect(chart, &ChartWindow::logMessage, m_terminalPane, &TerminalPane::journal);
    connect(m_ws, &WsClient::pricesUpdated, chart, &ChartWindow::onPrices);
    connect(chart, &ChartWindow::modifyLevelRequested, this, &MainWindow::onChartModifyLevel);
    connect(chart, &ChartWindow::quickTradeRequested, this, &MainWindow::onQuickTrade);
    connect(chart, &ChartWindow::specificationRequested, this, &MainWindow::showSpecification);
    connect(chart, &ChartWindow::expertOrderRequested, this, &MainWindow::onExpertOrder);
    connect(chart, &ChartWindow::expertCloseAllRequested, this, &MainWindow::onExpertCloseAll);
    connect(chart, &ChartWindow::expertLog, m_terminalPane, &TerminalPane::expert);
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
    });
    chart->setTrades(m_openTrades, m_pendingTrades);

    QMdiSubWindow *window = m_mdiArea->addSubWindow(chart);
    window->setWindowIcon(appIcon());
    window->resize(760, 460);
    window->show();
    return chart;
}
