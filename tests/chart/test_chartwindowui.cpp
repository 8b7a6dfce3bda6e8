// The chart window's own widgets, offscreen and without a server: the one-click panel and its
// arrow images, the right-click menu (entries, checks and what each does), the moving-average
// and properties dialogs, the data window and the per-chart settings applied to a window.

#include "base/privatetemp.h"
#include "chart/chartpropertiesdialog.h"
#include "chart/chartwindow.h"
#include "chart/datawindow.h"
#include "chart/movingaveragedialog.h"
#include "chart/oneclickpanel.h"
#include "market/chartsettings.h"
#include "testenv.h"
#include "whenmodal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Makes `count` candles, 15 minutes apart from the start time, each opening 0.0001 above the one
// before. Since the values follow from the index, tests can state exact results: bar 119 opens at
// 1.1 + 0.0119 = 1.1119, with high 1.1124, low 1.1115, close 1.1121 and volume 219. A count of
// zero gives an empty list.
QList<Candle> bars(int count)
{
    QList<Candle> candles;
    const qint64 start = 1709600400000; // 2024.03.05 01:00 UTC
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.0001 * i;
        // The index is widened to 64 bits before the multiplication, as 900000 * i would overflow
        // a 32-bit int from bar 2387 on.
        candles.append(Candle{start + qint64{i} * 900000, open, open + 0.0005, open - 0.0004,
                              open + 0.0002, 100 + i});
    }
    return candles;
}

// An entry by its path of texts through the submenus, or nullptr.
QAction *entry(QMenu *menu, const QStringList &path)
{
    // `current` is the menu searched for the next text. It becomes null after an entry that has no
    // submenu, so a path that goes on past such an entry ends in nullptr instead of a crash. An
    // empty path gives nullptr too.
    QMenu *current = menu;
    QAction *found = nullptr;
    for (const QString &text : path) {
        found = nullptr;
        if (!current)
            return nullptr;
        const auto actions = current->actions();
        // The texts must match in full, including a tab and shortcut such as "Zoom In\t+". The
        // loop does not stop at a match, so of two entries with the same text the last one is
        // taken.
        for (QAction *action : actions) {
            if (action->text() == text)
                found = action;
        }
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}

// Separators come out as "--", so one comparison of lists checks the entries, their order and
// their grouping.
QStringList texts(const QMenu *menu)
{
    QStringList out;
    const auto actions = menu->actions();
    for (const QAction *action : actions)
        out << (action->isSeparator() ? u"--"_qs : action->text());
    return out;
}

// Checked entries of a menu, by text.
QStringList checked(const QMenu *menu)
{
    QStringList out;
    const auto actions = menu->actions();
    for (const QAction *action : actions) {
        if (action->isChecked())
            out << action->text();
    }
    return out;
}

// Sends a move with no button held straight to the widget, so its handler has run when this
// returns and the real cursor plays no part. The position is in the widget's own coordinates.
void moveMouse(QWidget &widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of
// menuEntryActs(), so every case starts from a new window with the same 120 bars and nothing one
// case changes reaches the next. The test environment is made once and shared by all of them.
class ChartWindowUiTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneClickPanel();
    void arrowImagesStayPrivate();
    void menuEntriesAndChecks();
    void menuEntryActs_data();
    void menuEntryActs();
    void rightClickOpensTheMenu();
    void movingAverageDialog();
    void propertiesCancelAfterBothPresets();
    void dataWindowText();
    void settingsOnAWindow();

private:
    // Declared before the window so that it is destroyed after it.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ChartWindow> m_window;
};

void ChartWindowUiTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void ChartWindowUiTest::init()
{
    // No API client is passed, so the candles come from bars(), whose 15-minute step fits the
    // window's timeframe. The 5 is the number of digits that prices are shown with.
    m_window = std::make_unique<ChartWindow>(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, u"acc-1"_qs);
    // A fixed size keeps the layout the same from run to run; the pixel checks and mouse positions
    // in the tests are worked out from it.
    m_window->resize(760, 460);
    m_window->chart()->setCandles(bars(120));
}

void ChartWindowUiTest::cleanup()
{
    // Destroys the window while the test environment still exists, and before init() builds the
    // next one.
    m_window.reset();
}

// Goes through the panel in stages that build on one another: look and layout, the room the legend
// leaves it, price labels, lot limits and trade requests, and last the arrow images its style
// sheet points to.
void ChartWindowUiTest::oneClickPanel()
{
    OneClickPanel *panel = m_window->oneClickPanel();
    QCOMPARE(panel->parentWidget(), m_window->chart());
    QCOMPARE(panel->objectName(), u"oneClickPanel"_qs);
    QCOMPARE(panel->pos(), QPoint(6, 20));
    // The window is not shown in this test, so isVisible() would be false. isVisibleTo() asks
    // whether the panel would appear if the chart did.
    QVERIFY(panel->isVisibleTo(m_window->chart()));
    QVERIFY(panel->styleSheet().startsWith(u"#oneClickPanel{background:rgba(28,28,28,205);"_qs));
    QCOMPARE(panel->size(), panel->sizeHint());

    QPushButton *sell = panel->sellButton();
    QPushButton *buy = panel->buyButton();
    QDoubleSpinBox *lots = panel->lotsBox();
    // Until a first price arrives, a dash stands in the price's place.
    QCOMPARE(sell->text(), u"SELL\n—"_qs);
    QCOMPARE(buy->text(), u"BUY\n—"_qs);
    for (QPushButton *button : {sell, buy}) {
        QCOMPARE(button->size(), QSize(62, 30));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(sell->styleSheet().contains(u"background:#c0392b"_qs));
    QVERIFY(buy->styleSheet().contains(u"background:#1f6fb2"_qs));
    QCOMPARE(lots->size(), QSize(66, 30));
    QCOMPARE(lots->decimals(), 2);
    QCOMPARE(lots->singleStep(), 0.01);
    QCOMPARE(lots->value(), 0.01);
    // Laid out sell, lots, buy.
    QVERIFY(sell->x() < lots->x() && lots->x() < buy->x());

    // The moving-average legend, which would lie under the panel, starts right of it.
    const QColor legendColour(0xff, 0xd5, 0x4f);
    m_window->chart()->setMovingAverages({MovingAverage{0, 20, legendColour}});
    const int panelRight = panel->x() + panel->width();
    // The legend's left edge follows from the panel's real width plus a gap of 6 pixels, so a
    // wider panel pushes the legend further right.
    QCOMPARE(m_window->chart()->legendLeft(), panelRight + 6);
    // grab() renders the chart with its child widgets into an image, without a window on screen.
    // The loops below look in a band of 13 pixel rows near the top of the plot, in the left half
    // only, for pixels of the legend's colour.
    const QImage shown = m_window->chart()->grab().toImage();
    const int plotTop = m_window->chart()->viewport().plotRect().top();
    int inkRight = 0;
    int inkUnder = 0;
    for (int y = plotTop + 18; y <= plotTop + 30; ++y) {
        for (int x = 0; x < shown.width() / 2; ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Each channel may be off by up to 49, since smoothed text edges blend with the
            // background. A hit is then counted by side: from the panel's right edge on, or left
            // of it.
            if (std::abs(c.red() - 0xff) < 50 && std::abs(c.green() - 0xd5) < 50 &&
                std::abs(c.blue() - 0x4f) < 50)
                ++(x >= panelRight ? inkRight : inkUnder);
        }
    }
    // Without this check the next one would also pass if no legend had been drawn at all.
    QVERIFY(inkRight > 10);
    QCOMPARE(inkUnder, 0);

    // Every price of the symbol relabels both buttons with the symbol's digits.
    m_window->onPrices(readQuotes(QJsonObject{
        {u"EURUSD"_qs, QJsonObject{{u"bid"_qs, 1.084121}, {u"ask"_qs, u"1.08425"_qs}}}}));
    // The bid was sent as a number with six decimals and the ask as a string. Both are read, and
    // the bid 1.084121 is shown with the window's five digits as 1.08412.
    QCOMPARE(sell->text(), u"SELL\n1.08412"_qs);
    QCOMPARE(buy->text(), u"BUY\n1.08425"_qs);
    // With this variable set to a file path, the window is saved there as a picture to look at;
    // the result of the test does not depend on it.
    if (qEnvironmentVariableIsSet("KORVANE_CHART_PNG"))
        m_window->grab().save(qEnvironmentVariable("KORVANE_CHART_PNG"));
    // A quote for another symbol, here without an ask, must leave the labels of this window alone.
    m_window->onPrices(readQuotes(QJsonObject{{u"GBPUSD"_qs, QJsonObject{{u"bid"_qs, 1.27}}}}));
    QCOMPARE(sell->text(), u"SELL\n1.08412"_qs);

    // The lots box refuses what is out of range; the buttons ask with its value.
    lots->setValue(0.001);
    // 0.001 is under the smallest lot and ends at 0.01; 5000 below is over the largest and ends at
    // 1000.
    QCOMPARE(lots->value(), 0.01);
    lots->setValue(5000);
    QCOMPARE(lots->value(), 1000.0);
    // Differs from the initial 0.01, so the signals can only carry it if the box is read at the
    // click. 0.25 also has an exact binary form.
    lots->setValue(0.25);
    QSignalSpy asked(m_window.get(), &ChartWindow::quickTradeRequested);
    QTest::mouseClick(buy, Qt::LeftButton);
    QTest::mouseClick(sell, Qt::LeftButton);
    QCOMPARE(asked.count(), 2);
    // Each click asks once, with symbol, side and lots in that order, and the requests arrive in
    // the order of the clicks: buy first, then sell.
    QCOMPARE(asked.at(0), (QVariantList{u"EURUSD"_qs, u"BUY"_qs, 0.25}));
    QCOMPARE(asked.at(1), (QVariantList{u"EURUSD"_qs, u"SELL"_qs, 0.25}));

    // The arrows are the terminal's own images, in its private folder.
    const QString style = lots->styleSheet();
    // The style sheet must name exactly these paths. The check further down, that the file is
    // absent from the system's temp folder, shows that the private folder is a different place.
    const QString up = PrivateTemp::path(u"korvane_spin_up.png"_qs);
    const QString down = PrivateTemp::path(u"korvane_spin_down.png"_qs);
    QVERIFY(style.contains(
        u"QDoubleSpinBox::up-arrow{image:url(\"%1\");width:9px;height:6px;}"_qs.arg(up)));
    QVERIFY(style.contains(
        u"QDoubleSpinBox::down-arrow{image:url(\"%1\");width:9px;height:6px;}"_qs.arg(down)));
    QVERIFY(!QFile::exists(QDir::tempPath() + u"/korvane_spin_up.png"));
    const QImage upImage(up);
    const QImage downImage(down);
    // An image that could not be loaded has size 0 x 0, so this also proves that the files exist
    // and can be read.
    QCOMPARE(upImage.size(), QSize(9, 6));
    QCOMPARE(downImage.size(), QSize(9, 6));
    // The up arrow's tip is on top, the down arrow's at the bottom; corners stay clear.
    QCOMPARE(qAlpha(upImage.pixel(0, 0)), 0);
    // Column 4 is the middle of the 9 columns. Row 4 lies near the wide end of the arrow that
    // points up, and row 1 near the wide end of the one that points down, so both pixels must be
    // almost opaque.
    QVERIFY(qAlpha(upImage.pixel(4, 4)) > 200);
    QCOMPARE(qAlpha(upImage.pixel(0, 0)), 0);
    QVERIFY(qAlpha(downImage.pixel(4, 1)) > 200);
    QCOMPARE(qAlpha(downImage.pixel(0, 5)), 0);
    // QColor::rgb() always reports full alpha in its top byte; the mask leaves the 24 colour bits
    // to compare.
    QCOMPARE(QColor::fromRgba(upImage.pixel(4, 4)).rgb() & 0xffffff, 0x1a1a1au);
}

void ChartWindowUiTest::arrowImagesStayPrivate()
{
    // Someone planted a link where the image goes: it is not followed; the image goes to a
    // fresh private folder instead.
    const QString up = PrivateTemp::path(u"korvane_spin_up.png"_qs);
    // The window made in init() has a panel of its own, so the image may be there already, and a
    // link cannot be created under a name that is taken.
    QFile::remove(up);
    const QString victim = m_env->root() + u"/victim.txt";
    {
        // The inner scope closes the file, which puts "keep" on disk before the link is made and
        // the content is read back.
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QVERIFY(QFile::link(victim, up));
    // This panel is built while the link is in place, and must still come out with its full style.
    OneClickPanel panel;
    QVERIFY(panel.lotsBox()->styleSheet().startsWith(u"QDoubleSpinBox{background:#ffffff;"_qs));
    // The argument true asks for the up arrow; the result is the path the image was really written
    // to, which here must differ from the usual one.
    const QString written = OneClickPanel::spinArrowImage(true);
    QVERIFY(!written.isEmpty() && written != up);
    // isFile() is also true for a link that leads to a file, so the link has to be ruled out
    // separately.
    QVERIFY(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
    // Removes the link itself, not the file it leads to. With it gone, asking for the image must
    // again give a path.
    QFile::remove(up);
    QVERIFY(!OneClickPanel::spinArrowImage(true).isEmpty());
}

void ChartWindowUiTest::menuEntriesAndChecks()
{
    // The caller owns the menu that createChartMenu() returns. Its submenus go with it, so
    // pointers into it are good only while this unique_ptr holds it.
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    QCOMPARE(
        texts(menu.get()),
        (QStringList{u"One Click Trading"_qs, u"Timeframes"_qs, u"Indicators"_qs, u"Objects"_qs,
                     u"Chart Type"_qs, u"--"_qs, u"Auto Scroll"_qs, u"Chart Shift"_qs, u"--"_qs,
                     u"Zoom In\t+"_qs, u"Zoom Out\t-"_qs, u"Refresh"_qs, u"Data Window\tCtrl+D"_qs,
                     u"--"_qs, u"Properties...\tF8"_qs, u"Specification..."_qs}));
    // The entries carry short labels while the window works with codes: "M15" here is the window's
    // "15m", and "H1" is "1h".
    QMenu *timeframes = entry(menu.get(), {u"Timeframes"_qs})->menu();
    QCOMPARE(texts(timeframes), (QStringList{u"M1"_qs, u"M5"_qs, u"M15"_qs, u"H1"_qs, u"H4"_qs,
                                             u"D1"_qs, u"W1"_qs, u"MN"_qs}));
    QMenu *indicators = entry(menu.get(), {u"Indicators"_qs})->menu();
    QCOMPARE(texts(indicators),
             (QStringList{u"Moving Average (SMA)..."_qs, u"Moving Average (EMA)..."_qs,
                          u"RSI (14)"_qs, u"Bollinger Bands"_qs, u"MACD"_qs, u"Stochastic"_qs,
                          u"ATR"_qs, u"--"_qs, u"Settings"_qs}));
    QCOMPARE(texts(entry(indicators, {u"Settings"_qs})->menu()),
             (QStringList{u"RSI..."_qs, u"Bollinger Bands..."_qs, u"MACD..."_qs,
                          u"Stochastic..."_qs, u"ATR..."_qs}));
    QMenu *objects = entry(menu.get(), {u"Objects"_qs})->menu();
    QCOMPARE(texts(objects),
             (QStringList{u"Horizontal Line"_qs, u"Vertical Line"_qs, u"Trend Line"_qs,
                          u"Rectangle"_qs, u"Fibonacci Retracement"_qs, u"--"_qs,
                          u"Delete Selected"_qs, u"Undo\tCtrl+Z"_qs, u"Redo\tCtrl+Shift+Z"_qs}));
    QMenu *types = entry(menu.get(), {u"Chart Type"_qs})->menu();
    QCOMPARE(texts(types), (QStringList{u"Candlesticks"_qs, u"Bars"_qs, u"Line"_qs}));
    // The checks of a new chart.
    QCOMPARE(checked(menu.get()), (QStringList{u"One Click Trading"_qs, u"Auto Scroll"_qs}));
    // Exactly one timeframe and one chart type are checked. Indicators have no check until they
    // are switched on.
    QCOMPARE(checked(timeframes), QStringList{u"M15"_qs});
    QCOMPARE(checked(indicators), QStringList());
    QCOMPARE(checked(types), QStringList{u"Candlesticks"_qs});

    // The next menu shows the chart as it is then.
    m_window->setTimeframe(u"1h"_qs);
    // A period other than the default 14, so the entry's text shows whether it is read from the
    // chart.
    m_window->chart()->setRsi(true, 21);
    m_window->chart()->setMovingAverages({MovingAverage{0, 20, Qt::yellow}});
    m_window->setChartType(2);
    m_window->setAutoScroll(false);
    m_window->setChartShift(true);
    m_window->oneClickPanel()->hide();
    // The menu built earlier does not follow the changes above, so a new one is made. The old one
    // is deleted here, which leaves `timeframes`, `indicators` and `types` dangling; `indicators`
    // is fetched again before it is used.
    menu.reset(m_window->createChartMenu());
    // One Click Trading has lost its check because the panel was hidden directly, which shows that
    // the check follows the panel's visibility.
    QCOMPARE(checked(menu.get()), QStringList{u"Chart Shift"_qs});
    QCOMPARE(checked(entry(menu.get(), {u"Timeframes"_qs})->menu()), QStringList{u"H1"_qs});
    indicators = entry(menu.get(), {u"Indicators"_qs})->menu();
    // The RSI entry names the chart's period.
    QCOMPARE(checked(indicators), QStringList{u"RSI (21)"_qs});
    // Skips the seven fixed indicator entries. With an average on the chart, a new group follows
    // Settings: one submenu for each average, then the entry that removes them.
    QCOMPARE(texts(indicators).mid(7),
             (QStringList{u"--"_qs, u"Settings"_qs, u"--"_qs, u"SMA(20)"_qs,
                          u"Remove All Moving Averages"_qs}));
    QCOMPARE(texts(entry(indicators, {u"SMA(20)"_qs})->menu()),
             (QStringList{u"Edit..."_qs, u"Remove"_qs}));
    QCOMPARE(checked(entry(menu.get(), {u"Chart Type"_qs})->menu()), QStringList{u"Line"_qs});
}

void ChartWindowUiTest::menuEntryActs_data()
{
    // Each row gives the way to an entry and a word for its effect, which menuEntryActs() looks
    // up. Effects that start with "tf ", "tool " or "type " carry the expected value after the
    // space: "tf 1d" expects the timeframe "1d". A new effect word needs a branch there, or its
    // row fails as unknown.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("effect");
    QTest::newRow("one click off") << QStringList{u"One Click Trading"_qs} << u"panel hidden"_qs;
    QTest::newRow("timeframe") << QStringList{u"Timeframes"_qs, u"D1"_qs} << u"tf 1d"_qs;
    QTest::newRow("rsi") << QStringList{u"Indicators"_qs, u"RSI (14)"_qs} << u"rsi"_qs;
    QTest::newRow("remove averages")
        << QStringList{u"Indicators"_qs, u"Remove All Moving Averages"_qs} << u"no averages"_qs;
    const QStringList tools{u"Horizontal Line"_qs, u"Vertical Line"_qs, u"Trend Line"_qs,
                            u"Rectangle"_qs, u"Fibonacci Retracement"_qs};
    // Runs parallel to `tools`: the code at an index is the tool name the chart must report for
    // the menu text at the same index, so both lists must keep the same order and length.
    const QStringList codes{u"hline"_qs, u"vline"_qs, u"trendline"_qs, u"rectangle"_qs,
                            u"fibonacci"_qs};
    for (qsizetype i = 0; i < tools.size(); ++i)
        QTest::newRow(qPrintable(codes.at(i)))
            << QStringList{u"Objects"_qs, tools.at(i)} << u"tool "_qs + codes.at(i);
    QTest::newRow("delete selected")
        << QStringList{u"Objects"_qs, u"Delete Selected"_qs} << u"no drawings"_qs;
    QTest::newRow("bars") << QStringList{u"Chart Type"_qs, u"Bars"_qs} << u"type 1"_qs;
    QTest::newRow("line") << QStringList{u"Chart Type"_qs, u"Line"_qs} << u"type 2"_qs;
    QTest::newRow("auto scroll off") << QStringList{u"Auto Scroll"_qs} << u"no auto scroll"_qs;
    QTest::newRow("chart shift on") << QStringList{u"Chart Shift"_qs} << u"chart shift"_qs;
    QTest::newRow("zoom in") << QStringList{u"Zoom In\t+"_qs} << u"wider"_qs;
    QTest::newRow("zoom out") << QStringList{u"Zoom Out\t-"_qs} << u"narrower"_qs;
    QTest::newRow("refresh") << QStringList{u"Refresh"_qs} << u"reloaded"_qs;
    QTest::newRow("data window") << QStringList{u"Data Window\tCtrl+D"_qs} << u"data window"_qs;
    QTest::newRow("specification") << QStringList{u"Specification..."_qs} << u"specification"_qs;
}

void ChartWindowUiTest::menuEntryActs()
{
    QFETCH(QStringList, path);
    QFETCH(QString, effect);
    ChartWidget *chart = m_window->chart();
    // The entry that removes averages is in the menu only while the chart has one, so this must
    // come before the menu is built.
    chart->setMovingAverages({MovingAverage{0, 20, Qt::yellow}});
    ChartWidget::Drawing drawing;
    drawing.id = u"d1"_qs;
    drawing.toolType = u"hline"_qs;
    drawing.points = {DrawingPoint{bars(1).first().time, 1.1}};
    // "Delete Selected" has something to act on only if a drawing is selected.
    drawing.selected = true;
    chart->setDrawings({drawing});
    // The values before the action, taken so that zoom and refresh can be judged by the change and
    // not by fixed numbers.
    const double spacing = chart->barSpacing();
    const int request = m_window->historyRequest();
    QSignalSpy specification(m_window.get(), &ChartWindow::specificationRequested);

    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    QAction *action = entry(menu.get(), path);
    // A path that no longer fits the menu fails here, before the pointer is used.
    QVERIFY(action);
    // Runs the entry's action directly, without opening the menu.
    action->trigger();

    // Besides hiding the panel, the entry must give its room back to the legend, whose left edge
    // returns to 0.
    if (effect == u"panel hidden")
        QVERIFY(!m_window->oneClickPanel()->isVisibleTo(chart) && chart->legendLeft() == 0);
    else if (effect.startsWith(u"tf "))
        QCOMPARE(m_window->timeframe(), effect.mid(3));
    else if (effect == u"rsi")
        QVERIFY(chart->rsiEnabled() && chart->rsiPeriod() == 14);
    else if (effect == u"no averages")
        QVERIFY(chart->movingAverages().isEmpty());
    else if (effect.startsWith(u"tool "))
        QCOMPARE(chart->tool().name(), effect.mid(5));
    else if (effect == u"no drawings")
        QVERIFY(chart->drawings().isEmpty());
    else if (effect.startsWith(u"type "))
        QCOMPARE(chart->chartType().number(), effect.mid(5).toInt());
    else if (effect == u"no auto scroll")
        QVERIFY(!chart->autoScroll());
    else if (effect == u"chart shift")
        QVERIFY(chart->chartShift());
    else if (effect == u"wider")
        QVERIFY(chart->barSpacing() > spacing);
    else if (effect == u"narrower")
        QVERIFY(chart->barSpacing() < spacing);
    else if (effect == u"reloaded")
        QCOMPARE(m_window->historyRequest(), request + 1);
    else if (effect == u"data window")
        QVERIFY(m_window->dataWindow() && m_window->dataWindow()->isVisible());
    else if (effect == u"specification")
        QCOMPARE(specification.value(0), QVariantList{u"EURUSD"_qs});
    else
        QFAIL("unknown effect");
    // Guards against cross-wiring: the signal may come from the specification entry and from no
    // other row. Where it is expected, value(0) gives an empty list if nothing was sent, so that
    // row fails without a crash.
    if (effect != u"specification")
        QCOMPARE(specification.count(), 0);
}

void ChartWindowUiTest::rightClickOpensTheMenu()
{
    // Unlike most tests here, this one needs the window on screen, as it works with a real popup
    // and its key handling.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A right press is left to the window; the context-menu event opens its menu.
    const QPoint at(300, 200);
    // Sent to the chart, which covers the clicked spot; the event has to find its way from there
    // to the window.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_window->chart()->mapToGlobal(at));
    QCoreApplication::sendEvent(m_window->chart(), &event);
    // The menu can be looked up here because sendEvent() returns while it is still open. If the
    // window waited for the menu to close, the test would hang on the line before.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->actions().value(0)->text(), u"One Click Trading"_qs);
    // Choosing an entry acts once the menu has closed.
    menu->setActiveAction(entry(menu, {u"Chart Shift"_qs}));
    // Return chooses the entry made active above, as it would for a user at the keyboard.
    QTest::keyClick(menu, Qt::Key_Return);
    // Lets events run until the popup is gone; only then is the entry's effect looked at.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(m_window->isChartShift());
}

void ChartWindowUiTest::movingAverageDialog()
{
    // Six lines: the dialog's own defaults first, then the palette comes round again.
    for (int i = 0; i < 6; ++i) {
        QString title;
        QString label;
        QList<int> range;
        // The callback is set up before the dialog opens, since addMovingAverage() returns only
        // once the dialog has been answered. It stores what it sees in the locals above, and the
        // comparisons are made after the call.
        whenModal<MovingAverageDialog>([&, i](MovingAverageDialog *dialog) {
            title = dialog->windowTitle();
            label = dialog->labelText();
            range = {dialog->intMinimum(), dialog->intMaximum(), dialog->intStep(),
                     dialog->intValue()};
            dialog->setIntValue(10 + i);
            dialog->accept();
        });
        // Odd rounds ask for an EMA and even ones for an SMA, so the types below must run 0, 1, 0,
        // 1, 0, 1.
        m_window->addMovingAverage(i % 2 == 1);
        QCOMPARE(title, u"Moving Average"_qs);
        QCOMPARE(label, u"Period:"_qs);
        // Smallest, largest, step and start value. The start is 20 in all six rounds, though
        // earlier rounds accepted 10, 11 and so on: the last choice is not carried over.
        QCOMPARE(range, (QList<int>{2, 400, 1, 20}));
    }
    const QList<MovingAverage> averages = m_window->chart()->movingAverages();
    QCOMPARE(averages.size(), 6);
    // Five different colours are handed out in turn, so the sixth line, index 5, has the first
    // colour again.
    const QStringList colours{u"#ffd54f"_qs, u"#4fc3f7"_qs, u"#ba68c8"_qs,
                              u"#ff8a65"_qs, u"#81c784"_qs, u"#ffd54f"_qs};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(averages.at(i).type, i % 2);
        QCOMPARE(averages.at(i).period, 10 + i);
        QCOMPARE(averages.at(i).color.name(), colours.at(i));
    }
    // Cancel adds nothing; the menu's entry opens the same dialog.
    whenModal<MovingAverageDialog>([](MovingAverageDialog *dialog) { dialog->reject(); });
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    entry(menu.get(), {u"Indicators"_qs, u"Moving Average (SMA)..."_qs})->trigger();
    QCOMPARE(m_window->chart()->movingAverages().size(), 6);
}

void ChartWindowUiTest::propertiesCancelAfterBothPresets()
{
    // Colours unlike either preset, so the chart's own set can be told from both when the dialog
    // opens and after it is cancelled.
    ChartWidget::Colors mine = ChartWidget::Colors::defaults();
    mine.bg = QColor(0x10, 0x20, 0x30);
    mine.up = QColor(0x12, 0x34, 0x56);
    mine.vol = QColor(0x65, 0x43, 0x21);
    m_window->chart()->setColors(mine);

    QString title;
    QStringList afterWhite;
    QStringList afterDefault;
    // A swatch's colour is listed only if its face and its accessible description agree. A swatch
    // where they differ drops out and makes the list shorter, which the comparison with seven
    // colours below would show.
    auto styles = [](ChartPropertiesDialog *dialog) {
        QStringList out;
        // The colour each swatch shows (its face and the name a reader hears).
        for (const QPushButton *swatch : dialog->swatches()) {
            const QString colour = swatch->accessibleDescription();
            if (swatch->styleSheet().contains(u"background:"_qs + colour + u';'))
                out << colour;
        }
        return out;
    };
    QStringList before;
    // Set up before the menu entry is triggered, as in movingAverageDialog(). Both presets are
    // pressed in one visit, and the swatches are read after each.
    whenModal<ChartPropertiesDialog>([&](ChartPropertiesDialog *dialog) {
        title = dialog->windowTitle();
        before = styles(dialog);
        dialog->blackWhitePresetButton()->click();
        afterWhite = styles(dialog);
        dialog->defaultPresetButton()->click();
        afterDefault = styles(dialog);
        dialog->reject();
    });
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    entry(menu.get(), {u"Properties...\tF8"_qs})->trigger();
    QCOMPARE(title, u"Chart Properties — EURUSD"_qs);
    // The dialog starts from the chart's current colours: swatch 0 shows the background set above
    // and swatch 3 the "up" colour.
    QCOMPARE(before.value(0), u"#102030"_qs);
    QCOMPARE(before.value(3), u"#123456"_qs);
    QCOMPARE(afterWhite, (QStringList{u"#ffffff"_qs, u"#d6d6d6"_qs, u"#333333"_qs, u"#000000"_qs,
                                      u"#000000"_qs, u"#1f6fb2"_qs, u"#c8d8c8"_qs}));
    // The second preset goes to the default colours and not back to the chart's own: the
    // background is #000000, not #102030.
    QCOMPARE(afterDefault.value(0), u"#000000"_qs);
    QCOMPARE(afterDefault.value(6), u"#2f6b3f"_qs);
    // Nothing was applied.
    QVERIFY(m_window->chart()->colors() == mine);

    // OK applies the working set.
    whenModal<ChartPropertiesDialog>([](ChartPropertiesDialog *dialog) {
        dialog->blackWhitePresetButton()->click();
        dialog->accept();
    });
    m_window->showProperties();
    const ChartSettings::ColorNames white = ChartSettings::blackWhiteColors();
    // Goes through every role, so a colour that the dialog shows but does not hand over on OK
    // would be found.
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        QCOMPARE(m_window->chart()->colors().role(role).name(),
                 white.at(static_cast<size_t>(role)));
}

void ChartWindowUiTest::dataWindowText()
{
    ChartWidget *chart = m_window->chart();
    QVERIFY(!m_window->dataWindow());
    m_window->showDataWindow();
    DataWindow *data = m_window->dataWindow();
    QVERIFY(data && data->isVisible());
    QCOMPARE(data->windowTitle(), u"Data Window"_qs);
    QVERIFY(data->windowFlags() & Qt::Tool);
    QVERIFY(data->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(data->size(), QSize(220, 160));
    // The text is read anew by this timer every 150 ms; moving the mouse does not have to update
    // it at once.
    QCOMPARE(data->timer()->interval(), 150);
    QVERIFY(data->timer()->isActive());
    QCOMPARE(data->label()->text(), u"Hover over the chart..."_qs);

    // The newest bar under the mouse.
    const ChartViewport view = chart->viewport();
    // 119 is the index of the last of the 120 bars.
    const QPoint over(static_cast<int>(view.xForIndex(119)), view.plotRect().center().y());
    moveMouse(*chart, over);
    // Waits for the timer to bring the text. The values are those of bars() at index 119; the time
    // is 119 * 15 minutes = 29 h 45 min after 01:00 on 5 March, so 06:45 on the 6th.
    QTRY_COMPARE(data->label()->text(),
                 u"<b>EURUSD</b><br>Date: 2024.03.06 06:45<br>Open: 1.11190<br>High: "
                 "1.11240<br>Low: 1.11150<br>Close: 1.11210<br>Volume: 219"_qs);
    // Off the plot it asks again.
    moveMouse(*chart, QPoint(view.plotRect().right() + 20, 5));
    // Reads at once instead of waiting for the timer.
    data->refresh();
    QCOMPARE(data->label()->text(), u"Hover over the chart..."_qs);

    // Hidden by the user, it keeps reading; a second call shows the same window.
    data->hide();
    QVERIFY(data->timer()->isActive());
    m_window->showDataWindow();
    // The data window is made at the first request and then reused, so a pointer to it stays good
    // after it is hidden and shown.
    QCOMPARE(m_window->dataWindow(), data);
    QVERIFY(data->isVisible());

    // A symbol is text, not markup.
    ChartWindow odd(nullptr, u"<i>X&Y"_qs, 2, u"1h"_qs, QString());
    // The same steps with a symbol full of markup characters and ten bars, of which the newest has
    // index 9.
    odd.resize(760, 460);
    odd.chart()->setCandles(bars(10));
    odd.showDataWindow();
    const ChartViewport oddView = odd.chart()->viewport();
    moveMouse(*odd.chart(),
              QPoint(static_cast<int>(oddView.xForIndex(9)), oddView.plotRect().center().y()));
    odd.dataWindow()->refresh();
    // The label shows rich text, so the symbol is escaped while the tags around it are not.
    QVERIFY(odd.dataWindow()->label()->text().startsWith(u"<b>&lt;i&gt;X&amp;Y</b><br>"_qs));
}

void ChartWindowUiTest::settingsOnAWindow()
{
    ChartWidget *chart = m_window->chart();
    // Mixes good values with a line colour and a "down" colour that cannot be read, and leaves out
    // the other colour roles, so one call covers reading, falling back and filling in.
    const QByteArray stored = R"({"mas":[{"type":"ema","period":50,"color":"#4fc3f7"},
                                         {"type":"sma","period":200,"color":"not a colour"}],
                                  "rsi":true,"rsiPeriod":9,"chartType":1,"chartShift":true,
                                  "autoScroll":false,
                                  "colors":{"bg":"#ffffff","up":"#123456","down":"nonsense"}})";
    m_window->applySettings(QJsonDocument::fromJson(stored).object());
    QCOMPARE(chart->movingAverages().size(), 2);
    // The stored "ema" is type 1 on the chart, the same number that the dialog's EMA lines get.
    QCOMPARE(chart->movingAverages().at(0).type, 1);
    QCOMPARE(chart->movingAverages().at(0).color.name(), u"#4fc3f7"_qs);
    // A name that is no colour takes the default.
    QCOMPARE(chart->movingAverages().at(1).color.name(), u"#ffd54f"_qs);
    QVERIFY(chart->rsiEnabled());
    QCOMPARE(chart->rsiPeriod(), 9);
    QVERIFY(chart->chartType() == ChartType::Bars);
    QVERIFY(chart->chartShift());
    QVERIFY(!chart->autoScroll());
    QCOMPARE(chart->colors().bg.name(), u"#ffffff"_qs);
    QCOMPARE(chart->colors().up.name(), u"#123456"_qs);
    QCOMPARE(chart->colors().down.name(), u"#ffffff"_qs); // the new chart's "down"
    // "grid" was not in the stored colours, so it shows the default, just as the unreadable "down"
    // does.
    QCOMPARE(chart->colors().grid.name(), u"#232323"_qs);

    // Exported and applied to a fresh window, it is the same chart.
    const QJsonObject exported = m_window->settingsJson();
    // Has no candles and no account, so whatever matches afterwards came from the exported object
    // alone.
    ChartWindow other(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, QString());
    other.applySettings(exported);
    QCOMPARE(other.settingsJson(), exported);

    // Only an empty list: lines go, everything else stays.
    m_window->applySettings(QJsonObject{{u"mas"_qs, QJsonArray()}});
    // A key that is present is applied, even if its list is empty, while keys that are absent
    // leave the chart as it was.
    QVERIFY(chart->movingAverages().isEmpty());
    QVERIFY(chart->rsiEnabled());
    QVERIFY(chart->chartType() == ChartType::Bars);
    QCOMPARE(chart->colors().bg.name(), u"#ffffff"_qs);

    // Auto scroll stays off until the history arrives.
    QVERIFY(!chart->autoScroll());
    chart->setCandles(bars(50));
    // setCandles() has switched it on again although the settings said false. A check of the
    // stored value has to come before the next call.
    QVERIFY(chart->autoScroll());
}

// Creates the QApplication that widgets need and runs the private slots. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ChartWindowUiTest)
#include "test_chartwindowui.moc"
