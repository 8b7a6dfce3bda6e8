#include "ui/mainwindow.h"

// Trade commands: closing and cancelling from the Toolbox, the order and modify dialogs, levels
// dragged on a chart, one-click orders and the orders of Expert Advisors.

void MainWindow::openOrderDialog()
{
}

void MainWindow::onTradeContextMenu(const QPoint &globalPos, const QJsonObject &trade)
{
    Q_UNUSED(globalPos);
    Q_UNUSED(trade);
}

void MainWindow::onTradeDoubleClicked(const QJsonObject &trade)
{
    Q_UNUSED(trade);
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
