#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "look/sounds.h"
#include "net/records.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "session/sessionmodel.h"
#include "trading/orderrequests.h"
#include "trading/tradecommands.h"

#include <QMenu>
#include <QMessageBox>

// Trade commands: closing and cancelling from the Toolbox, the order and modify dialogs, levels
// dragged on a chart, one-click orders and the orders of Expert Advisors. The questions are asked
// here; TradeCommands sends the requests and reports what this window shows and plays.

void MainWindow::wireTradeCommands()
{
    m_trade = new TradeCommands(m_api, this);
    connect(m_trade, &TradeCommands::soundDue, this, [](SoundKind kind) { playSound(kind); });
    connect(m_trade, &TradeCommands::journalLine, this, &MainWindow::journal);
    connect(m_trade, &TradeCommands::expertsLine, this, &MainWindow::expert);
    connect(m_trade, &TradeCommands::accountsReloadDue, m_session, &SessionModel::refreshAccounts);
    connect(m_trade, &TradeCommands::tradesReloadDue, m_session, &SessionModel::refreshOpenTrades);
    connect(m_trade, &TradeCommands::historyReloadDue, m_session, &SessionModel::refreshHistory);
}

bool MainWindow::algoTradingEnabled() const
{
    return m_trade->algoTrading();
}

void MainWindow::openOrderDialog()
{
    if (!m_session->hasSymbols() || m_session->activeAccountId().isEmpty())
        return;
    const ChartWindow *chart = activeChart();
    const QString symbol = chart ? chart->symbol() : selectedSymbol();
    auto *dialog = new OrderDialog(m_api, m_ws, m_session->sortedSymbols(),
                                   m_session->activeAccountId(), symbol, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    prepareOrderDialog(dialog);
    connect(dialog, &OrderDialog::orderPlaced, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order placed"));
        expert(QStringLiteral("Execution"), tr("Order placed"));
        m_session->refreshAccounts();
        m_session->refreshOpenTrades();
    });
    // No answer: the order may have gone through, so the lists are reloaded at once.
    connect(dialog, &OrderDialog::orderStateUnknown, this, [this] {
        m_session->refreshAccounts();
        m_session->refreshOpenTrades();
    });
    dialog->show();
}

void MainWindow::openModifyDialog(const TradeRecord &trade)
{
    auto *dialog = new ModifyDialog(m_api, trade, m_session->symbolDigits(trade.symbol), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same guard as a dragged stop, with the prices of the moment the trader presses Modify.
    dialog->setGuardCheck([this, trade](const QJsonObject &body) {
        return m_guard->checkChange(trade, body, RuleGuard::Path::Modify, riskCalculator());
    });
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &ModifyDialog::modified, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order modified"));
        m_session->refreshOpenTrades();
    });
    connect(dialog, &ModifyDialog::orderStateUnknown, m_session, &SessionModel::refreshOpenTrades);
    dialog->show();
}

void MainWindow::onTradeContextMenu(const QPoint &globalPos, const TradeRecord &trade)
{
    const bool pending = trade.isPending();
    QMenu menu(this);
    QAction *first = menu.addAction(pending ? tr("Cancel Order") : tr("Close Position"));
    QAction *modify = menu.addAction(tr("Modify..."));
    menu.addSeparator();
    QAction *newOrder = menu.addAction(tr("New Order..."));
    QAction *chosen = menu.exec(globalPos);
    if (chosen == first) {
        closeOrCancel(trade);
    } else if (chosen == modify) {
        openModifyDialog(trade);
    } else if (chosen == newOrder) {
        openOrderDialog();
    }
}

void MainWindow::onTradeDoubleClicked(const TradeRecord &trade)
{
    if (trade.present)
        openModifyDialog(trade);
}

void MainWindow::closeTrade(const TradeRecord &trade)
{
    const QString &id = trade.id;
    if (id.isEmpty())
        return;
    const QString description =
        QStringLiteral("%1 %2 %3")
            .arg(trade.type.toLower(), QString::number(trade.lotSize, 'f', 2), trade.symbol);
    const auto answer = QMessageBox::question(
        this, tr("Close Position"), tr("Close position %1 (#%2)?").arg(description, shortId(id)),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_trade->closePosition(id);
}

void MainWindow::cancelOrder(const TradeRecord &trade)
{
    m_trade->cancelOrder(trade.id);
}

void MainWindow::closeOrCancel(const TradeRecord &trade)
{
    if (trade.isPending())
        cancelOrder(trade);
    else
        closeTrade(trade);
}

void MainWindow::onChartModifyLevel(const QString &tradeId, const QString &kind, double price)
{
    const std::optional<TradeRecord> trade = m_session->tradeById(tradeId);
    if (!trade || !confirmChange(*trade, OrderRequests::levelModificationBody(*trade, kind, price),
                                 RuleGuard::Path::DraggedLevel))
        return;
    m_trade->moveLevel(tradeId, *trade, kind, price);
}

void MainWindow::onQuickTrade(const QString &symbol, const QString &side, double lots)
{
    if (m_session->activeAccountId().isEmpty() || !confirmQuickTrade(symbol, side, lots))
        return;
    m_trade->placeQuickOrder(m_session->activeAccountId(), symbol, side, lots);
}

void MainWindow::onExpertOrder(const QJsonObject &body, const TradeCommands::OrderAnswer &answered)
{
    m_trade->placeExpertOrder(body, m_session->activeAccountId(), riskCalculator(), m_guard,
                              answered);
}

void MainWindow::onExpertCloseAll(const QString &symbol, const QList<TradeRecord> &positions,
                                  const TradeCommands::CloseAnswer &answered)
{
    m_trade->closeAllForSymbol(symbol, positions, answered);
}
