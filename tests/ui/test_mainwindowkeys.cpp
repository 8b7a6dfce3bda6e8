// The main window without a mouse and without a server: F6 between the areas, F1 and the user
// guide, the chart keys through the window, and the trading keys' way to the one-click panel.

#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "net/feedhello.h"
#include "net/pricefreshness.h"
#include "offlinewindowtest.h"
#include "panes/logview.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QMdiArea>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestMainWindowKeys : public OfflineWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void f6GoesRoundTheAreas();
    void tabReachesTheTradeList();
    void f1OpensTheUserGuide();
    void chartKeysReachTheActiveChart();
    void tradingKeysGoThroughThePanel();

private:
    // Presses a key where the focus is, as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    ChartWindow *openChart(const QString &symbol);
};

void TestMainWindowKeys::init()
{
    openWindow();
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));
    // A live feed, as if connected: the one-click panels take orders.
    PriceFreshness *freshness = m_window->priceFreshness();
    freshness->onConnected();
    freshness->setSymbols({u"EURUSD"_qs, u"GBPUSD"_qs});
    QVERIFY(freshness->pricesLive());
}

void TestMainWindowKeys::cleanup()
{
    m_window.reset();
}

void TestMainWindowKeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_window.get(), key, modifiers);
}

ChartWindow *TestMainWindowKeys::openChart(const QString &symbol)
{
    m_window->openChart(symbol);
    ChartWindow *chart = m_window->activeChart();
    return chart && chart->symbol() == symbol ? chart : nullptr;
}

void TestMainWindowKeys::f6GoesRoundTheAreas()
{
    ChartWindow *chart = openChart(u"EURUSD"_qs);
    QVERIFY(chart);
    QWidget *marketWatch = m_window->marketWatch()->symbolList();
    QWidget *navigator = m_window->navigator()->tree();
    QWidget *trades = m_window->terminalPane()->tradeList();
    // From a toolbar: the first area.
    m_window->findChild<QWidget *>(u"accountCombo"_qs)->setFocus();
    const QList<QWidget *> round{marketWatch, navigator, chart->chart(), trades, marketWatch};
    for (QWidget *next : round) {
        press(Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Backwards, from the first to the last.
    press(Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), trades);
    press(Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), chart->chart());

    // A hidden area is passed over; the Toolbox's open tab takes the focus.
    m_window->findChild<QDockWidget *>(u"dockNavigator"_qs)->hide();
    m_window->terminalPane()->setCurrentWidget(m_window->terminalPane()->journalView());
    marketWatch->setFocus();
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), chart->chart());
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), m_window->terminalPane()->journalView());

    // Without a chart the chart area is passed over too.
    m_window->findChild<QMdiArea *>(u"mdiArea"_qs)->closeAllSubWindows();
    QTRY_VERIFY(m_window->activeChart() == nullptr);
    marketWatch->setFocus();
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), m_window->terminalPane()->journalView());
}

void TestMainWindowKeys::tabReachesTheTradeList()
{
    ChartWindow *chart = openChart(u"EURUSD"_qs);
    QVERIFY(chart);
    QWidget *trades = m_window->terminalPane()->tradeList();
    // Tab from the chart reaches the Trade list, never going round the chart's own controls.
    chart->chart()->setFocus();
    int presses = 0;
    for (; presses < 60 && QApplication::focusWidget() != trades; ++presses) {
        press(Qt::Key_Tab);
    }
    // The chart, its SELL, lots and BUY, then out of the sub-window to the next area.
    QCOMPARE(QApplication::focusWidget(), trades);
    QCOMPARE(presses, 4);
    // Backwards out of the chart: the area before it.
    chart->chart()->setFocus();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_window->navigator()->tree());
}

void TestMainWindowKeys::f1OpensTheUserGuide()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_qs, &catcher, "open");
    press(Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(u"file"_qs);
    QCOMPARE(catcher.opened.size(), 1);
    QVERIFY(catcher.opened.at(0).toLocalFile().endsWith(u"/Korvane-User-Guide.html"_qs));
    QFile page(catcher.opened.at(0).toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The guide lists the keys the status bar and the menus promise.
    for (const char *key : {"F1", "F6", "Shift+B", "Ctrl+Shift+W", "Ctrl+Left", "Shift+F10"})
        QVERIFY2(text.contains(u"<kbd>"_qs + QLatin1String(key) + u"</kbd>"_qs), key);
}

void TestMainWindowKeys::chartKeysReachTheActiveChart()
{
    ChartWindow *chart = openChart(u"EURUSD"_qs);
    QVERIFY(chart);
    chart->chart()->setFocus();
    QVERIFY(chart->chart()->hasFocus());
    // A timeframe key on the chart checks the toolbar's button, as the button would.
    press(Qt::Key_4);
    QCOMPARE(chart->timeframe(), u"1h"_qs);
    QAction *h1 = nullptr;
    for (QAction *action : m_window->findChild<QToolBar *>(u"toolbarTimeframes"_qs)->actions()) {
        if (action->data().toString() == u"1h")
            h1 = action;
    }
    QVERIFY(h1 && h1->isChecked());
    // The window's own keys still reach the chart from it.
    const double spacing = chart->chart()->barSpacing();
    press(Qt::Key_Plus);
    QVERIFY(chart->chart()->barSpacing() > spacing);
    // Elsewhere a digit is no timeframe.
    m_window->marketWatch()->symbolList()->setFocus();
    press(Qt::Key_1);
    QCOMPARE(chart->timeframe(), u"1h"_qs);
}

void TestMainWindowKeys::tradingKeysGoThroughThePanel()
{
    QStatusBar *status = m_window->statusBar();
    // No chart (the hello opened one): the status bar says why nothing happened.
    m_window->findChild<QMdiArea *>(u"mdiArea"_qs)->closeAllSubWindows();
    QTRY_VERIFY(m_window->activeChart() == nullptr);
    press(Qt::Key_B, Qt::ShiftModifier);
    QCOMPARE(status->currentMessage(), u"Open a chart to trade from the keyboard."_qs);

    ChartWindow *chart = openChart(u"GBPUSD"_qs);
    QVERIFY(chart);
    OneClickPanel *panel = chart->oneClickPanel();
    panel->lotsBox()->setValue(0.25);
    QSignalSpy asked(chart, &ChartWindow::quickTradeRequested);
    m_window->marketWatch()->symbolList()->setFocus();
    press(Qt::Key_B, Qt::ShiftModifier);
    press(Qt::Key_S, Qt::ShiftModifier);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0), (QList<QVariant>{u"GBPUSD"_qs, u"BUY"_qs, 0.25}));
    QCOMPARE(asked.at(1), (QList<QVariant>{u"GBPUSD"_qs, u"SELL"_qs, 0.25}));

    // A button the panel disabled sends nothing and says its reason.
    panel->buyButton()->setEnabled(false);
    panel->buyButton()->setToolTip(u"No live prices"_qs);
    press(Qt::Key_B, Qt::ShiftModifier);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(status->currentMessage(), u"No live prices"_qs);
    panel->buyButton()->setEnabled(true);

    // With One Click Trading off on the chart the keys leave it alone.
    panel->hide();
    press(Qt::Key_S, Qt::ShiftModifier);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(status->currentMessage(), u"One Click Trading is off on the GBPUSD chart."_qs);

    // Typing a capital letter into a text field types it.
    panel->show();
    panel->lotsBox()->setFocus();
    press(Qt::Key_B, Qt::ShiftModifier);
    QCOMPARE(asked.size(), 2);

    // No position on the symbol: nothing to ask.
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(status->currentMessage(), u"No open positions on GBPUSD."_qs);
}

QTEST_MAIN(TestMainWindowKeys)
#include "test_mainwindowkeys.moc"
