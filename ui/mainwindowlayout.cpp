#include "ui/mainwindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QResizeEvent>

// Window and dock layout. Saving and restoring the stored layout join here; until then a start
// always shows the default dock sizes.

void MainWindow::restoreWindowLayout()
{
    resizeDocks({m_dockMarketWatch}, {m_leftDockWidth}, Qt::Horizontal);
    resizeDocks({m_dockTerminal}, {m_bottomDockHeight}, Qt::Vertical);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}
