// What a screen reader and a keyboard user meet in each window: every control that takes the
// focus has an accessible name and shows the focus (in both themes); the chart speaks its name,
// last price, the keyboard crosshair's bar and its levels and drawings.

#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartpropertiesdialog.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/datawindow.h"
#include "chart/movingaveragedialog.h"
#include "look/theme.h"
#include "net/accountrecord.h"
#include "net/feedhello.h"
#include "net/symbolrecord.h"
#include "net/traderecord.h"
#include "offlinewindowtest.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "testenv.h"
#include "trading/ruleguard.h"
#include "ui/logindialog.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QSettings>
#include <QTest>

#include <functional>

namespace {

QList<Candle> candles(int count)
{
    QList<Candle> out;
    const qint64 barMs = 3600000;
    const qint64 start = 1709600400000 - count * barMs;
    for (int i = 0; i < count; ++i) {
        const double open = 1.08 + 0.0001 * i;
        out.append(
            Candle{start + i * barMs, open, open + 0.0004, open - 0.0003, open + 0.0002, 10});
    }
    return out;
}

// A window of each kind the terminal opens, as it opens it; the main window holds a chart.
using WindowMaker = std::function<QWidget *(MainWindow &main)>;

QString describe(const QWidget *widget)
{
    QStringList chain;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        chain << QString::fromLatin1(w->metaObject()->className()) +
                     (w->objectName().isEmpty() ? QString() : u'#' + w->objectName());
    return chain.join(u" < ");
}

// The controls of a window that the focus can land on, as a keyboard user meets them.
QList<QWidget *> focusable(QWidget *window)
{
    QList<QWidget *> out;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    for (QWidget *widget : std::as_const(all)) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window) ||
            widget->focusProxy() != nullptr || widget->isWindow() != (widget == window))
            continue;
        // A spin box's line edit and a combo box's list speak for their box.
        if (widget->parentWidget() && (widget->parentWidget()->inherits("QAbstractSpinBox") ||
                                       widget->parentWidget()->inherits("QComboBox")))
            continue;
        out << widget;
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(WindowMaker)

class TestAccessibility : public OfflineWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlHasAName_data();
    void everyControlHasAName();
    void focusIsVisible_data();
    void focusIsVisible();
    void chartSpeaks();

private:
    void windows();
    // The order dialog of an account with a balance, so that its risk entry takes the focus.
    static QWidget *orderDialog(MainWindow &main);
    QWidget *open(const WindowMaker &make);
};

void TestAccessibility::init()
{
    openWindow({1400, 900});
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));
    QVERIFY(m_window->activeChart());
}

void TestAccessibility::cleanup()
{
    m_window.reset();
    storeTheme(0);
    applyTheme(qApp);
}

QWidget *TestAccessibility::orderDialog(MainWindow &main)
{
    auto *dialog = new OrderDialog(
        main.apiClient(), nullptr,
        SymbolRecord::readAll(helloWith({u"EURUSD"_qs}).value(u"symbols"_qs).toArray()),
        u"acc-1"_qs, u"EURUSD"_qs, &main);
    auto *guard = new RuleGuard(dialog);
    guard->setAccount(
        AccountRecord::read(QJsonObject{{u"id"_qs, u"acc-1"_qs}, {u"status"_qs, u"ACTIVE"_qs}}));
    guard->setFigures(true, 10000, 10000);
    dialog->setRiskContext(RiskCalculator(), guard);
    return dialog;
}

void TestAccessibility::windows()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("main window") << WindowMaker(
        [](MainWindow &main) -> QWidget * { return &main; });
    // Too narrow for the toolbars: their overflow buttons show.
    QTest::newRow("main window, narrow") << WindowMaker([](MainWindow &main) -> QWidget * {
        main.showNormal();
        main.resize(640, 500);
        QCoreApplication::processEvents();
        return &main;
    });
    QTest::newRow("order dialog") << WindowMaker(&TestAccessibility::orderDialog);
    QTest::newRow("modify dialog, pending order") << WindowMaker([](MainWindow &main) -> QWidget * {
        return new ModifyDialog(main.apiClient(),
                                TradeRecord::read(QJsonObject{{u"id"_qs, u"3f2a9c41-77aa"_qs},
                                                              {u"symbol"_qs, u"EURUSD"_qs},
                                                              {u"status"_qs, u"PENDING"_qs},
                                                              {u"type"_qs, u"BUY"_qs},
                                                              {u"orderKind"_qs, u"BUY_LIMIT"_qs},
                                                              {u"lotSize"_qs, 0.1},
                                                              {u"pendingPrice"_qs, 1.05}}),
                                5, &main);
    });
    QTest::newRow("moving-average dialog") << WindowMaker(
        [](MainWindow &main) -> QWidget * { return new MovingAverageDialog(&main); });
    QTest::newRow("chart properties") << WindowMaker([](MainWindow &main) -> QWidget * {
        return new ChartPropertiesDialog(u"EURUSD"_qs, ChartWidget::Colors::defaults(), &main);
    });
    QTest::newRow("login dialog") << WindowMaker(
        [](MainWindow &main) -> QWidget * { return new LoginDialog(&main); });
    QTest::newRow("data window") << WindowMaker([](MainWindow &main) -> QWidget * {
        main.activeChart()->showDataWindow();
        return main.activeChart()->dataWindow();
    });
    QTest::newRow("popup prices") << WindowMaker([](MainWindow &main) -> QWidget * {
        main.togglePopupPrices();
        return main.findChild<QWidget *>(u"popupPricesWindow"_qs);
    });
    QTest::newRow("depth of market") << WindowMaker([](MainWindow &main) -> QWidget * {
        main.toggleDepthOfMarket();
        return main.findChild<QWidget *>(u"domWindow"_qs);
    });
}

QWidget *TestAccessibility::open(const WindowMaker &make)
{
    QWidget *window = make(*m_window);
    if (!window)
        return nullptr;
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

void TestAccessibility::everyControlHasAName_data()
{
    windows();
}

void TestAccessibility::everyControlHasAName()
{
    QFETCH(WindowMaker, make);
    QWidget *window = open(make);
    QVERIFY(window);
    QStringList unnamed;
    const QList<QWidget *> controls = focusable(window);
    // A toolbar's overflow button takes no focus, but a reader lists it with the toolbar.
    int overflowShown = 0;
    for (QWidget *more : window->findChildren<QWidget *>(u"qt_toolbar_ext_button"_qs)) {
        if (!more->isVisibleTo(window))
            continue;
        ++overflowShown;
        QCOMPARE(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name).isEmpty(),
                 false);
    }
    if (window == m_window.get() && m_window->width() < 700)
        QVERIFY(overflowShown > 0);
    for (QWidget *control : controls) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control);
        QVERIFY(reader);
        if (reader->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(control);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

void TestAccessibility::focusIsVisible_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<int>("theme");
    for (int theme : {0, 1}) {
        const char *name = theme == 1 ? "dark" : "light";
        QTest::addRow("main window, %s", name)
            << WindowMaker([](MainWindow &main) -> QWidget * { return &main; }) << theme;
        QTest::addRow("order dialog, %s", name)
            << WindowMaker(&TestAccessibility::orderDialog) << theme;
        QTest::addRow("modify dialog, %s", name) << WindowMaker([](MainWindow &main) -> QWidget * {
            return new ModifyDialog(main.apiClient(),
                                    TradeRecord::read(QJsonObject{{u"id"_qs, u"3f2a9c41-77aa"_qs},
                                                                  {u"symbol"_qs, u"EURUSD"_qs},
                                                                  {u"type"_qs, u"BUY"_qs},
                                                                  {u"lotSize"_qs, 0.1}}),
                                    5, &main);
        }) << theme;
        QTest::addRow("moving-average dialog, %s", name)
            << WindowMaker(
                   [](MainWindow &main) -> QWidget * { return new MovingAverageDialog(&main); })
            << theme;
        QTest::addRow("chart properties, %s", name)
            << WindowMaker([](MainWindow &main) -> QWidget * {
                   return new ChartPropertiesDialog(u"EURUSD"_qs, ChartWidget::Colors::defaults(),
                                                    &main);
               })
            << theme;
    }
}

void TestAccessibility::focusIsVisible()
{
    QFETCH(WindowMaker, make);
    QFETCH(int, theme);
    storeTheme(theme);
    applyTheme(qApp);
    QWidget *window = open(make);
    QVERIFY(window);
    // A widget of no interest to hold the focus meanwhile.
    auto *elsewhere = new QWidget(window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->setGeometry(0, 0, 1, 1);
    elsewhere->show();
    QStringList unseen;
    const QList<QWidget *> controls = focusable(window);
    for (QWidget *control : controls) {
        // Text fields blink their cursor: that is their focus, always seen.
        if (control->inherits("QLineEdit") || control->inherits("QAbstractSpinBox") ||
            (control->inherits("QComboBox") && control->property("editable").toBool()) ||
            control == window || control == elsewhere || !control->isEnabled())
            continue;
        elsewhere->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (!control->hasFocus()) {
            // A frame that hands the focus to what it holds (a chart's sub-window).
            if (control->isAncestorOf(QApplication::focusWidget()))
                continue;
            unseen << describe(control) + u" (takes no focus)"_qs;
            continue;
        }
        const QImage with = control->grab().toImage();
        if (with == without)
            unseen << describe(control);
    }
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(u'\n')));
}

void TestAccessibility::chartSpeaks()
{
    ChartWindow *window = m_window->activeChart();
    window->setTimeframe(u"1h"_qs);
    ChartWidget *chart = window->chart();
    chart->setCandles(candles(120));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(chart);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Chart);
    QCOMPARE(reader->text(QAccessible::Name), u"EURUSD,H1 chart"_qs);
    // The last price: the close until a bid comes, then the bid.
    QCOMPARE(reader->text(QAccessible::Value), u"1.09210"_qs);
    chart->applyTick(1.09234, 1.09250, candles(120).last().time + 1000);
    QCOMPARE(reader->text(QAccessible::Value), u"1.09234"_qs);
    QCOMPARE(reader->text(QAccessible::Description), QString());

    // Ctrl+Left puts the crosshair on a bar: its time and prices are the description (each
    // move is told to a running reader as a description change; the offscreen platform has
    // none to tell).
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(chart, Qt::Key_Left, Qt::ControlModifier);
    const Candle &bar = chart->candles().at(chart->candles().size() - 2);
    QCOMPARE(reader->text(QAccessible::Description),
             timeLabel(bar.time, true, chart->barMs()) +
                 u"  O: %1  H: %2  L: %3  C: %4  V: 10"_qs.arg(
                     QString::number(bar.open, 'f', 5), QString::number(bar.high, 'f', 5),
                     QString::number(bar.low, 'f', 5), QString::number(bar.close, 'f', 5)));

    // Levels, then drawings, each by kind and price, after the widgets over the chart.
    window->setTradeRecords({TradeRecord::read(QJsonObject{{u"id"_qs, u"3f2a9c41-77aa"_qs},
                                                           {u"symbol"_qs, u"EURUSD"_qs},
                                                           {u"type"_qs, u"BUY"_qs},
                                                           {u"lotSize"_qs, 0.1},
                                                           {u"entryPrice"_qs, 1.0915},
                                                           {u"stopLoss"_qs, 1.0905}})},
                            {});
    ChartWidget::Drawing line;
    line.toolType = u"hline"_qs;
    line.points = {DrawingPoint{bar.time, 1.0875}};
    ChartWidget::Drawing trend;
    trend.toolType = u"trendline"_qs;
    trend.points = {DrawingPoint{bar.time, 1.081}, DrawingPoint{bar.time, 1.084}};
    chart->setDrawings({line, trend});
    QStringList elements;
    for (int i = 0; i < reader->childCount(); ++i) {
        QAccessibleInterface *child = reader->child(i);
        QVERIFY(child);
        QCOMPARE(reader->indexOfChild(child), i);
        if (child->role() == QAccessible::Graphic)
            elements << child->text(QAccessible::Name);
    }
    QCOMPARE(
        elements,
        (QStringList{u"Entry 1.09150, buy 0.10 #3f2a9c41"_qs, u"Stop loss 1.09050, sl #3f2a9c41"_qs,
                     u"Horizontal line 1.08750"_qs, u"Trend line 1.08100 to 1.08400"_qs}));
    // A level's place is its row on the chart (the stop is among the prices in view).
    QAccessibleInterface *stop = reader->child(reader->childCount() - 3);
    const ChartViewport::PriceRange prices = chart->viewport().prices();
    QVERIFY(prices.min < 1.0905 && 1.0905 < prices.max);
    const int y = static_cast<int>(chart->viewport().yForPrice(1.0905));
    QVERIFY(stop->rect().contains(chart->mapToGlobal(QPoint(chart->width() / 2, y))));
    chart->setDrawings({});
    QVERIFY(!reader->child(reader->childCount() - 1)->text(QAccessible::Name).startsWith(u"Trend"));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
