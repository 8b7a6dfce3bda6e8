#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "net/records.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "panes/terminalpane.h"

#include <algorithm>

// Trade commands: closing and cancelling from the Toolbox, the order and modify dialogs, levels
// dragged on a chart, one-click orders and the orders of Expert Advisors.

void MainWindow::openOrderDialog()
{
    if (m_symbolMap.isEmpty() || m_currentAccountId.isEmpty())
        return;
    const ChartWindow *chart = activeChart();
    const QString symbol = chart ? chart->symbol() : selectedSymbol();

    QList<QJsonObject> symbols = m_symbolMap.values();
    std::sort(symbols.begin(), symbols.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const int orderA = jsonInt(a.value(QLatin1String("sortOrder")), 0);
        const int orderB = jsonInt(b.value(QLatin1String("sortOrder")), 0);
        if (orderA != orderB)
            return orderA < orderB;
        return a.value(QLatin1String("name")).toString() < b.value(QLatin1String("name")).toString();
    });

    auto *dialog = new OrderDialog(m_api, m_ws, symbols, m_currentAccountId, symbol, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &OrderDialog::orderPlaced, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order placed"));
        expert(QStringLiteral("Execution"), tr("Order placed"));
        refreshAccounts();
        refreshOpenTrades();
    });
    // No answer: the order may have gone through, so the lists are reloaded at once.
    connect(dialog, &OrderDialog::orderStateUnknown, this, [this] {
        refreshAccounts();
        refreshOpenTrades();
    });
    dialog->show();
}

void MainWindow::openModifyDialog(const QJsonObject &trade)
{
    const QString symbol = trade.value(QLatin1String("symbol")).toString();
    auto *dialog = new ModifyDialog(m_api, trade, ::symbolDigits(m_symbolMap.value(symbol)), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &ModifyDialog::modified, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order modified"));
        refreshOpenTrades();
    });
    connect(dialog, &ModifyDialog::orderStateUnknown, this, &MainWindow::refreshOpenTrades);
    dialog->show();
}

void MainWindow::onTradeContextMenu(const QPoint &globalPos, const QJsonObject &trade)
{
    Q_UNUSED(globalPos);
    Q_UNUSED(trade);
}

void MainWindow::onTradeDoubleClicked(const QJsonObject &trade)
{
    if (!trade.isEmpty())
        openModifyDialog(trade);
}

void MainWindow::onChartModifyLevel(const QString &tradeId, const QString &kind, double price)
{
    Q_UNUSED(tradeId);
    Q_UNUSED(kind);
    Q_UNUSED(price);
}

void MainWindow::onQuickTrade(const QString &symbol, const QString &side, double lots)
{
    Q_UNUSED(symbol);
    Q_UNUSED(side);
    Q_UNUSED(lots);
}

void MainWindow::onExpertOrder(const QJsonObject &body)
{
    Q_UNUSED(body);
}

void MainWindow::onExpertCloseAll(const QString &symbol)
{
    Q_UNUSED(symbol);
}
