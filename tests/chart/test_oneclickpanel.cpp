// A price relabels the one-click buttons with one repaint of the chart beneath them, and the
// panel behind the buttons looks as the style sheet paints it. A double-click is one order.

#include "chart/oneclickpanel.h"

#include "look/theme.h"
#include "onscreen.h"
#include "paintcounter.h"
#include "testenv.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QToolTip>

namespace {

// Stands for the chart: opaque, and not one colour, so that a wrong blend of the see-through
// panel shows.
class Backdrop final : public QWidget
{
public:
    Backdrop() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Stripes of three colours, the same pixels however little is repainted.
        QPainter painter(this);
        const QColor colours[] = {QColor(0x10, 0x40, 0x90), QColor(0xf0, 0xe0, 0x20),
                                  QColor(0x30, 0xa0, 0x50)};
        for (int x = 0; x < width(); x += 5)
            painter.fillRect(QRect(x, 0, 5, height()), colours[(x / 5) % 3]);
    }
};

// As the window system delivers a double-click: press, release, then the second press as a
// double-click event, and its release.
void doubleClick(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

} // namespace

class OneClickPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void relabelsWithOneRepaintOfTheChart_data();
    void relabelsWithOneRepaintOfTheChart();
    void blockedPanelSaysWhyAndTakesNoOrder();
    void doubleClickSendsOneOrder_data();
    void doubleClickSendsOneOrder();
    void tooltipSaysSo();

private:
    TestEnv m_env;
};

void OneClickPanelTest::relabelsWithOneRepaintOfTheChart_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("sellFocused");
    QTest::newRow("dark") << 1 << false;
    QTest::newRow("light") << 0 << false;
    // A focused button shows its focus frame over the new price too.
    QTest::newRow("dark, sell button focused") << 1 << true;
}

void OneClickPanelTest::relabelsWithOneRepaintOfTheChart()
{
    QFETCH(int, theme);
    QFETCH(bool, sellFocused);
    storeTheme(theme);
    applyTheme(qApp);
    Backdrop chart;
    chart.resize(320, 120);
    auto *panel = new OneClickPanel(&chart);
    panel->move(6, 20);
    chart.setFocusPolicy(Qt::StrongFocus);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chart));
    QWidget *focused = sellFocused ? static_cast<QWidget *>(panel->sellButton()) : &chart;
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    // The whole panel painted by the style, with these prices.
    panel->setPrices(1.08123, 1.08133, 5);
    panel->update();
    settle();
    const QImage styled = onScreen(&chart);

    const PaintCounter chartPaints(&chart);
    const PaintCounter panelPaints(panel);
    // As a tick does: the chart repaints its newest bar, and the panel takes the prices.
    chart.update(QRect(280, 0, 8, 120));
    panel->setPrices(1.09001, 1.09011, 5);
    settle();
    QCOMPARE(panel->sellButton()->text(), QStringLiteral("SELL\n1.09001"));
    QCOMPARE(panel->buyButton()->text(), QStringLiteral("BUY\n1.09011"));
    QCOMPARE(chartPaints.paints, 1);
    QCOMPARE(panelPaints.paints, 1);
    QVERIFY(onScreen(&chart) != styled);

    // Back to the first prices: repainted by the relabel alone, the same pixels.
    panel->setPrices(1.08123, 1.08133, 5);
    settle();
    QCOMPARE(chartPaints.paints, 2);
    QCOMPARE(onScreen(&chart), styled);

    // The same prices again repaint nothing.
    panel->setPrices(1.08123, 1.08133, 5);
    settle();
    QCOMPARE(chartPaints.paints, 2);
    qApp->setStyleSheet(QString());
}

void OneClickPanelTest::blockedPanelSaysWhyAndTakesNoOrder()
{
    Backdrop chart;
    chart.resize(320, 120);
    auto *panel = new OneClickPanel(&chart);
    panel->setPipValueText([](double lots) { return u"One pip at %1 lots"_qs.arg(lots); });
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    panel->setPrices(1.08123, 1.08133, 5);
    // The focus on the lots, where disabling the sides leaves it: the frame stays put.
    panel->lotsBox()->setFocus();
    settle();
    const QImage live = onScreen(&chart);
    QStringList orders;
    connect(panel, &OneClickPanel::orderRequested, this,
            [&orders](const QString &side, double) { orders << side; });

    panel->setBlocked(u"No live prices"_qs);
    settle();
    for (QPushButton *button : {panel->sellButton(), panel->buyButton()}) {
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->accessibleDescription(), u"No live prices"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(orders.isEmpty());
    // The reason first, then what a pip is worth; the prices are dimmed, still readable.
    QCOMPARE(panel->pipValueTooltip(), u"No live prices\nOne pip at 0.01 lots"_qs);
    QCOMPARE(panel->buyButton()->text(), u"BUY\n1.08133"_qs);
    QVERIFY(onScreen(&chart) != live);
    // Lots can still be entered meanwhile.
    QVERIFY(panel->lotsBox()->isEnabled());

    panel->setBlocked(QString());
    settle();
    QVERIFY(panel->buyButton()->isEnabled());
    QCOMPARE(panel->buyButton()->accessibleDescription(), QString());
    QCOMPARE(panel->pipValueTooltip(), u"One pip at 0.01 lots"_qs);
    // Compared before the click: the clicked button shows its focus frame.
    QCOMPARE(onScreen(&chart), live);
    QTest::mouseClick(panel->buyButton(), Qt::LeftButton);
    QCOMPARE(orders, QStringList{u"BUY"_qs});
}

void OneClickPanelTest::doubleClickSendsOneOrder_data()
{
    QTest::addColumn<int>("intervalMs");
    // "b" a click on BUY, "s" on SELL, "B" a double-click on BUY, "S" on SELL, "." a pause
    // longer than the interval.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QStringList>("orders");

    // Within the interval: generous, so that a slow machine still clicks within it.
    QTest::newRow("double-click on BUY") << 10000 << u"B"_qs << QStringList{u"BUY"_qs};
    QTest::newRow("double-click on SELL") << 10000 << u"S"_qs << QStringList{u"SELL"_qs};
    QTest::newRow("two quick clicks on BUY") << 10000 << u"bb"_qs << QStringList{u"BUY"_qs};
    QTest::newRow("BUY then SELL at once")
        << 10000 << u"bs"_qs << QStringList{u"BUY"_qs, u"SELL"_qs};
    QTest::newRow("BUY, SELL, BUY at once")
        << 10000 << u"bsb"_qs << QStringList{u"BUY"_qs, u"SELL"_qs, u"BUY"_qs};
    // Beyond it: short, so that the pauses are.
    QTest::newRow("two clicks on BUY, a pause apart")
        << 100 << u"b.b"_qs << QStringList{u"BUY"_qs, u"BUY"_qs};
    QTest::newRow("five double-clicks on BUY, pauses apart")
        << 100 << u"B.B.B.B.B"_qs << QStringList(5, u"BUY"_qs);
}

void OneClickPanelTest::doubleClickSendsOneOrder()
{
    QFETCH(int, intervalMs);
    QFETCH(QString, clicks);
    QFETCH(QStringList, orders);
    QStyleHints *hints = QGuiApplication::styleHints();
    const int desktopInterval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(intervalMs);
    OneClickPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList sent;
    connect(&panel, &OneClickPanel::orderRequested, this,
            [&sent](const QString &side, double) { sent.append(side); });
    for (const QChar step : clicks) {
        QPushButton *button = step.toLower() == u'b' ? panel.buyButton() : panel.sellButton();
        if (step == u'.')
            QTest::qWait(intervalMs + 50);
        else if (step.isUpper())
            doubleClick(button);
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }
    hints->setMouseDoubleClickInterval(desktopInterval);
    QCOMPARE(sent, orders);
}

void OneClickPanelTest::tooltipSaysSo()
{
    const QString once = u"A second click on the same button within the double-click time is "
                         u"ignored: a double-click sends one order."_qs;
    OneClickPanel panel;
    QCOMPARE(panel.buyButton()->toolTip(), once);
    QCOMPARE(panel.sellButton()->toolTip(), once);
    QCOMPARE(panel.buttonTooltip(), once);
    // With the pip value, the buttons say both; the lots box the pip value only.
    panel.setPipValueText([](double lots) { return u"One pip at %1 lots"_qs.arg(lots); });
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const auto shown = [](QWidget *widget) {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(widget, &help);
        return QToolTip::text();
    };
    QCOMPARE(shown(panel.buyButton()), u"One pip at 0.01 lots\n"_qs + once);
    QCOMPARE(shown(panel.sellButton()), u"One pip at 0.01 lots\n"_qs + once);
    QCOMPARE(shown(panel.lotsBox()), u"One pip at 0.01 lots"_qs);
    QToolTip::hideText();
}

QTEST_MAIN(OneClickPanelTest)
#include "test_oneclickpanel.moc"
