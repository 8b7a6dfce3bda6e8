#include "ui/mainwindow.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "net/traderecord.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/tradecommands.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

// The keyboard's ways around the window: F6 and Shift+F6 between the main areas, and the
// trading keys of the active chart.

namespace {

// The first widget at or under page that the Tab key would stop at.
QWidget *firstTabStop(QWidget *page)
{
    if (page == nullptr)
        return nullptr;
    const auto takesTab = [](const QWidget *widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(widget->window()) &&
               widget->isEnabled();
    };
    if (takesTab(page))
        return page;
    for (QWidget *next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
        if (page->isAncestorOf(next) && takesTab(next))
            return next;
    }
    return nullptr;
}

} // namespace

void MainWindow::buildPaneKeys(QMenu *window)
{
    QAction *next = window->addAction(tr("Next Pane"));
    next->setObjectName(QStringLiteral("nextPaneAction"));
    next->setShortcut(QKeySequence(Qt::Key_F6));
    connect(next, &QAction::triggered, this, [this] { focusPane(1); });
    QAction *previous = window->addAction(tr("Previous Pane"));
    previous->setObjectName(QStringLiteral("previousPaneAction"));
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, this, [this] { focusPane(-1); });
}

QList<QWidget *> MainWindow::paneAreas() const
{
    // In reading order: the two left docks, the charts, the Toolbox.
    return {m_dockMarketWatch, m_dockNavigator, m_mdiArea, m_dockTerminal};
}

QWidget *MainWindow::paneFocusTarget(QWidget *area) const
{
    if (area == m_mdiArea) {
        if (ChartWindow *chart = activeChart())
            return chart->chart();
        return nullptr;
    }
    if (area == m_dockMarketWatch)
        return m_marketWatch->symbolList();
    if (area == m_dockNavigator)
        return m_navigator->tree();
    if (area == m_dockTerminal) {
        QWidget *page = m_terminalPane->currentWidget();
        if (page != nullptr && page->isAncestorOf(m_terminalPane->tradeList()))
            return m_terminalPane->tradeList();
        return firstTabStop(page);
    }
    return nullptr;
}

void MainWindow::focusPane(int step)
{
    const QList<QWidget *> areas = paneAreas();
    const QWidget *focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        if (focus != nullptr && (areas.at(i) == focus || areas.at(i)->isAncestorOf(focus)))
            current = i;
    }
    // From outside every area (a toolbar, nothing), F6 starts at the first, Shift+F6 at the
    // last.
    if (current < 0)
        current = step > 0 ? areas.size() - 1 : 0;
    for (qsizetype tried = 1; tried <= areas.size(); ++tried) {
        const qsizetype index =
            ((current + step * tried) % areas.size() + areas.size()) % areas.size();
        QWidget *area = areas.at(index);
        if (!area->isVisible())
            continue;
        QWidget *target = paneFocusTarget(area);
        if (target == nullptr || !target->isVisible())
            continue;
        if (area == m_mdiArea) {
            if (ChartWindow *chart = activeChart()) {
                for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
                    if (sub->widget() == chart)
                        m_mdiArea->setActiveSubWindow(sub);
                }
            }
        }
        target->setFocus(Qt::ShortcutFocusReason);
        return;
    }
}

void MainWindow::buildTradingKeys(QMenu *menu)
{
    const struct
    {
        const char *name;
        QString text;
        QKeySequence key;
        std::function<void()> run;
    } entries[] = {
        {"buyKeyAction", tr("Buy at Market (One Click)"), QKeySequence(Qt::SHIFT | Qt::Key_B),
         [this] { tradeByKey(QStringLiteral("BUY")); }},
        {"sellKeyAction", tr("Sell at Market (One Click)"), QKeySequence(Qt::SHIFT | Qt::Key_S),
         [this] { tradeByKey(QStringLiteral("SELL")); }},
        {"closeSymbolAction", tr("Close All Positions of the Chart's Symbol..."),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] { closeActiveSymbolByKey(); }},
    };
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(entry.text);
        action->setObjectName(QLatin1String(entry.name));
        action->setShortcut(entry.key);
        connect(action, &QAction::triggered, this, entry.run);
    }
}

void MainWindow::tradeByKey(const QString &side)
{
    ChartWindow *chart = activeChart();
    if (!chart) {
        statusBar()->showMessage(tr("Open a chart to trade from the keyboard."), keyMessageMs);
        return;
    }
    OneClickPanel *panel = chart->oneClickPanel();
    if (!panel->isVisibleTo(chart)) {
        statusBar()->showMessage(
            tr("One Click Trading is off on the %1 chart.").arg(chart->symbol()), keyMessageMs);
        return;
    }
    // The panel's own button: the key goes the way a click goes, with its questions and its
    // guard, and not at all while the button is disabled.
    QPushButton *button = side == u"BUY" ? panel->buyButton() : panel->sellButton();
    if (!button->isEnabled()) {
        const QString reason = button->toolTip();
        statusBar()->showMessage(reason.isEmpty() ? tr("One Click Trading is not available now.")
                                                  : reason,
                                 keyMessageMs);
        return;
    }
    button->click();
}

void MainWindow::closeActiveSymbolByKey()
{
    ChartWindow *chart = activeChart();
    if (!chart) {
        statusBar()->showMessage(tr("Open a chart to trade from the keyboard."), keyMessageMs);
        return;
    }
    const QString symbol = chart->symbol();
    const QList<TradeRecord> open = m_session->openTrades();
    const auto count = std::count_if(open.cbegin(), open.cend(), [&symbol](const TradeRecord &t) {
        return t.symbol == symbol && !t.id.isEmpty();
    });
    if (count == 0) {
        statusBar()->showMessage(tr("No open positions on %1.").arg(symbol), keyMessageMs);
        return;
    }
    QMessageBox box(
        QMessageBox::Question, tr("Close All Positions"),
        tr("Close all %n position(s) on %1?", nullptr, static_cast<int>(count)).arg(symbol),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("closeSymbolConfirmation"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    m_trade->closePositionsOf(symbol, m_session->openTrades());
}
