#include "ui/mainwindow.h"

// Market windows (Popup Prices, Depth of Market), the symbol specification, the guide and the
// about box.

void MainWindow::togglePopupPrices()
{
}

void MainWindow::toggleDepthOfMarket()
{
}

void MainWindow::showSpecification(const QString &symbol)
{
    Q_UNUSED(symbol);
}
