// The first view a trader meets: a window that fills the screen, Market Watch's columns and
// the Navigator's names shown whole, market windows beside the chart, icons and spin boxes that
// follow the theme, an about box that reads as a paragraph.

#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "chart/movingaveragedialog.h"
#include "look/theme.h"
#include "net/feedhello.h"
#include "net/symbolrecord.h"
#include "orders/orderdialog.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "testenv.h"
#include "whenmodal.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

const QJsonArray symbolRecords{
    QJsonObject{{u"name"_qs, u"EURUSD"_qs}, {u"digits"_qs, 5}, {u"dailyOpen"_qs, 1.21}},
    QJsonObject{{u"name"_qs, u"BTCUSD"_qs}, {u"digits"_qs, 2}, {u"dailyOpen"_qs, 48000}},
    QJsonObject{{u"name"_qs, u"US500"_qs}, {u"digits"_qs, 2}, {u"dailyOpen"_qs, 5300}},
};

FeedHello hello()
{
    // A fall of over ten per cent on each: the widest daily change.
    const QJsonObject prices{
        {u"EURUSD"_qs, QJsonObject{{u"bid"_qs, 1.08123}, {u"ask"_qs, 1.08133}}},
        {u"BTCUSD"_qs, QJsonObject{{u"bid"_qs, 43105.23}, {u"ask"_qs, 43130.23}}},
        {u"US500"_qs, QJsonObject{{u"bid"_qs, 4721.5}, {u"ask"_qs, 4722.0}}}};
    return FeedHello::read(QJsonObject{
        {u"type"_qs, u"hello"_qs}, {u"symbols"_qs, symbolRecords}, {u"prices"_qs, prices}});
}

QAction *themeEntry(const QMainWindow &window, const QString &text)
{
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == text && action->actionGroup() && action->isCheckable())
            return action;
    }
    return nullptr;
}

// Pixels of an image region close to a colour.
int pixelsNear(const QImage &image, const QRect &region, const QColor &colour)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestFirstView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartFillsTheScreen();
    void storedGeometryIsKept();
    void marketWatchColumnsFit();
    void navigatorNamesWhole();
    void marketWindowsOpenBesideTheChart();
    void themeSwitchRepaintsToolbarIcons();
    void algoTradingIconShowsItsState();
    void spinBoxArrowsAreWhole_data();
    void spinBoxArrowsAreWhole();
    void aboutTextReadsAsAParagraph();

private:
    void openWindow();

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_window;
};

void TestFirstView::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    SettingsStore::instance().setServerUrl(
        QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
}

void TestFirstView::init()
{
    QSettings &settings = SettingsStore::instance().settings();
    for (const char *key : {"window/geometry", "window/state", "charts/layout"})
        settings.remove(QString::fromLatin1(key));
}

void TestFirstView::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestFirstView::cleanup()
{
    m_window.reset();
    storeTheme(0);
    applyTheme(qApp);
}

void TestFirstView::firstStartFillsTheScreen()
{
    openWindow();
    QVERIFY(m_window->isMaximized());
    // Leaving the maximised state keeps nine tenths of the screen, centred.
    const QRect available = m_window->screen()->availableGeometry();
    const QRect normal = m_window->normalGeometry();
    QCOMPARE(normal.size(), QSize(available.width() * 9 / 10, available.height() * 9 / 10));
    QVERIFY(qAbs(normal.center().x() - available.center().x()) <= 1);
}

void TestFirstView::storedGeometryIsKept()
{
    {
        MainWindow first;
        first.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.setGeometry(40, 50, 700, 500);
        first.close(); // the close handling stores the layout
    }
    openWindow();
    QVERIFY(!m_window->isMaximized());
    QCOMPARE(m_window->size(), QSize(700, 500));
}

void TestFirstView::marketWatchColumnsFit()
{
    openWindow();
    m_window->onHello(hello());
    QTreeWidget *list = m_window->marketWatch()->symbolList();
    QTRY_VERIFY(list->topLevelItemCount() == 3);
    // The default layout's dock widens to what the columns need.
    auto *dock = m_window->findChild<QDockWidget *>(u"dockMarketWatch"_qs);
    QTRY_VERIFY(dock->width() >= m_window->marketWatch()->fittingWidth());
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row);
        QVERIFY2(item->text(3).startsWith(u"-1"_qs), qPrintable(item->text(3)));
        for (int column = 0; column < 4; ++column) {
            const QRect cell = list->visualItemRect(item).intersected(
                QRect(list->header()->sectionViewportPosition(column), 0,
                      list->header()->sectionSize(column), list->viewport()->height()));
            // What the cell shows must fit inside what is visible of it.
            const int visible =
                std::min(cell.right(), list->viewport()->width() - 1) - cell.left() + 1;
            const int needed =
                metrics.horizontalAdvance(item->text(column)) + (column == 0 ? 16 : 0);
            QVERIFY2(needed < visible,
                     qPrintable(u"%1 column %2: %3 of %4 pixels"_qs.arg(item->text(0))
                                    .arg(column)
                                    .arg(needed)
                                    .arg(visible)));
        }
    }
}

void TestFirstView::navigatorNamesWhole()
{
    openWindow();
    QTreeWidget *tree = m_window->navigator()->tree();
    QCOMPARE(tree->textElideMode(), Qt::ElideMiddle);
    m_window->navigator()->setAccounts(AccountRecord::readAll(QJsonArray{
        QJsonObject{{u"id"_qs, u"acc-1"_qs},
                    {u"balance"_qs, 50000},
                    {u"Plan"_qs, QJsonObject{{u"name"_qs, u"Korvane 50K Two-Step Evaluation"_qs},
                                             {u"steps"_qs, 2}}}}}));
    const QTreeWidgetItem *entry = m_window->navigator()->accountsItem()->child(0);
    QVERIFY(entry->text(0).endsWith(u"(50000)"_qs));
    QCOMPARE(entry->toolTip(0), entry->text(0));
}

void TestFirstView::marketWindowsOpenBesideTheChart()
{
    openWindow();
    m_window->onHello(hello());
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    const QRect area(chart->mapToGlobal(QPoint(0, 0)), chart->size());
    m_window->togglePopupPrices();
    m_window->toggleDepthOfMarket();
    auto *popup = m_window->findChild<QWidget *>(u"popupPricesWindow"_qs);
    auto *depth = m_window->findChild<QWidget *>(u"domWindow"_qs);
    QVERIFY(popup && popup->isVisible() && depth && depth->isVisible());
    const QRect screen = m_window->screen()->availableGeometry();
    for (const QWidget *window : {popup, depth}) {
        const QRect placed = window->frameGeometry();
        QVERIFY2(placed.topLeft() != screen.topLeft(), window->objectName().toLatin1());
        QVERIFY(screen.contains(placed.topLeft()));
        QVERIFY(area.top() < placed.top() && placed.top() < area.top() + 40);
    }
    // The first at the chart's right end (give or take its frame), the second left of it.
    QVERIFY(qAbs(popup->frameGeometry().right() - (area.right() - 12)) <= 8);
    QVERIFY(depth->frameGeometry().right() < popup->frameGeometry().left());
    // Toggled off and on, they stay where they were.
    const QPoint at = depth->pos();
    m_window->toggleDepthOfMarket();
    m_window->toggleDepthOfMarket();
    QCOMPARE(depth->pos(), at);
}

void TestFirstView::themeSwitchRepaintsToolbarIcons()
{
    openWindow();
    auto *bar = m_window->findChild<QToolBar *>(u"toolbarStandard"_qs);
    QAction *marketWatch = nullptr;
    for (QAction *action : bar->actions()) {
        if (action->text() == u"Market Watch")
            marketWatch = action;
    }
    QVERIFY(marketWatch);
    // The icon's frame, drawn in the theme's stroke.
    const QPoint frame(1, 8);
    const auto stroke = [marketWatch, frame] {
        return marketWatch->icon().pixmap(QSize(16, 16)).toImage().pixelColor(frame);
    };
    QCOMPARE(stroke(), QColor(0x4a4a4a));
    themeEntry(*m_window, u"Dark"_qs)->trigger();
    QCOMPARE(stroke(), QColor(0xc8c8c8));
    themeEntry(*m_window, u"Light"_qs)->trigger();
    QCOMPARE(stroke(), QColor(0x4a4a4a));
}

void TestFirstView::algoTradingIconShowsItsState()
{
    openWindow();
    QAction *algo = nullptr;
    for (QAction *action : m_window->findChildren<QAction *>()) {
        if (action->text() == u"Algo Trading")
            algo = action;
    }
    QVERIFY(algo && algo->isCheckable());
    const QImage off = algo->icon().pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage();
    const QImage on = algo->icon().pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage();
    QVERIFY(off != on);
    // Running is green; stopped is not.
    QVERIFY(pixelsNear(on, on.rect(), QColor(0x16a34a)) > 20);
    QCOMPARE(pixelsNear(off, off.rect(), QColor(0x16a34a)), 0);
}

void TestFirstView::spinBoxArrowsAreWhole_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("theme");
    for (int theme : {0, 1}) {
        const char *name = theme == 1 ? "dark" : "light";
        QTest::addRow("moving-average dialog, %s", name) << u"average"_qs << theme;
        QTest::addRow("order dialog, %s", name) << u"order"_qs << theme;
    }
}

void TestFirstView::spinBoxArrowsAreWhole()
{
    QFETCH(QString, dialog);
    QFETCH(int, theme);
    storeTheme(theme);
    applyTheme(qApp);
    openWindow();
    QWidget *window = nullptr;
    QAbstractSpinBox *box = nullptr;
    if (dialog == u"average") {
        auto *average = new MovingAverageDialog(m_window.get());
        window = average;
        average->show();
        box = average->findChild<QSpinBox *>();
    } else {
        auto *order = new OrderDialog(m_window->apiClient(), nullptr,
                                      SymbolRecord::readAll(QJsonArray{symbolRecords.at(0)}),
                                      u"acc-1"_qs, u"EURUSD"_qs, m_window.get());
        window = order;
        order->show();
        box = order->findChild<QDoubleSpinBox *>(u"volume"_qs);
    }
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QImage image = box->grab().toImage();
    // The arrows: in the text colour of the box, in its right 16 pixels, one in each half.
    const QColor arrow = box->palette().color(QPalette::Text);
    const QRect buttons(image.width() - 17, 1, 16, image.height() - 2);
    const QRect upper(buttons.left(), buttons.top(), buttons.width(), buttons.height() / 2);
    const QRect lower(buttons.left(), buttons.center().y() + 1, buttons.width(),
                      buttons.height() / 2 - 1);
    QVERIFY2(pixelsNear(image, upper, arrow) >= 8, "up arrow");
    QVERIFY2(pixelsNear(image, lower, arrow) >= 8, "down arrow");
    delete window;
}

void TestFirstView::aboutTextReadsAsAParagraph()
{
    openWindow();
    int width = 0;
    int expected = 0;
    whenModal<QMessageBox>([&width, &expected](QMessageBox *box) {
        if (auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_qs)) {
            width = label->width();
            expected = label->fontMetrics().averageCharWidth() * 45;
        }
        box->accept();
    });
    for (QAction *action : m_window->menuBar()->findChildren<QAction *>()) {
        if (action->text() == u"About Korvane Terminal")
            action->trigger();
    }
    QVERIFY(width > 0);
    QVERIFY2(width >= expected, qPrintable(u"%1 < %2"_qs.arg(width).arg(expected)));
}

QTEST_MAIN(TestFirstView)
#include "test_firstview.moc"
