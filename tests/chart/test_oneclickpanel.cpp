// A price relabels the one-click buttons with one repaint of the chart beneath them, and the
// panel behind the buttons looks as the style sheet paints it.

#include "chart/oneclickpanel.h"

#include "look/theme.h"
#include "onscreen.h"
#include "paintcounter.h"
#include "testenv.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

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
    QTest::mouseClick(panel->buyButton(), Qt::LeftButton);
    QCOMPARE(orders, QStringList{u"BUY"_qs});
    QCOMPARE(onScreen(&chart), live);
}

QTEST_MAIN(OneClickPanelTest)
#include "test_oneclickpanel.moc"
