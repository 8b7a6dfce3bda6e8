// The chart's indicators as a trader reaches them, offscreen and without a server: editing and
// removing one moving average from the menu and from its legend, the panes under the plot, the
// data window's readings, the per-chart settings of the new indicators (and of an older file),
// and the colours a light scheme derives.

#include "chart/chartlook.h"
#include "chart/chartwindow.h"
#include "chart/datawindow.h"
#include "chart/indicatordialog.h"
#include "market/chartsettings.h"
#include "market/indicators.h"
#include "market/studies.h"
#include "whenmodal.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

QList<Candle> waves(int count)
{
    QList<Candle> candles;
    const qint64 start = 1799020800000; // 2027-01-04 00:00 UTC
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.004 * std::sin(i / 9.0);
        const double close = 1.1 + 0.004 * std::sin((i + 1) / 9.0);
        candles.append(Candle{start + qint64{i} * 900000, open, std::max(open, close) + 0.0006,
                              std::min(open, close) - 0.0005, close, 100 + i % 7});
    }
    return candles;
}

QAction *entry(QMenu *menu, const QStringList &path)
{
    QMenu *current = menu;
    QAction *found = nullptr;
    for (const QString &text : path) {
        found = nullptr;
        if (!current)
            return nullptr;
        for (QAction *action : current->actions()) {
            if (action->text() == text) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}

void moveMouse(QWidget *widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

ChartStudies everyStudy()
{
    ChartStudies studies;
    studies.bandsShown = studies.macdShown = studies.stochasticShown = studies.atrShown = true;
    studies.bandsColor = QColor(0x4d, 0xb6, 0xac);
    return studies;
}

} // namespace

class ChartIndicatorsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void paneGeometry_data();
    void paneGeometry();
    void editOneAverageFromTheMenu();
    void removeOneAverage();
    void doubleClickOnALegendEdits();
    void dialogsShowTheirIndicator();
    void dataWindowListsEveryIndicator();
    void settingsComeBackInAnotherWindow();
    void olderSettingsLeaveTheNewIndicators();
    void lightSchemeDerivesItsColours();

private:
    std::unique_ptr<ChartWindow> m_window;
};

void ChartIndicatorsTest::init()
{
    m_window = std::make_unique<ChartWindow>(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, u"acc-1"_qs);
    m_window->resize(900, 560);
    m_window->chart()->setCandles(waves(300));
}

void ChartIndicatorsTest::cleanup()
{
    m_window.reset();
}

void ChartIndicatorsTest::paneGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("panes");
    QTest::addColumn<int>("paneHeight");
    for (const int panes : {1, 2, 3, 4})
        QTest::addRow("900 x 560, %d", panes)
            << QSize(900, 560) << panes
            << (panes == 1 ? 112 : std::min(112, 538 * 55 / 100 / panes));
    QTest::newRow("minimum size, one pane: the RSI pane's 60") << QSize(240, 160) << 1 << 60;
    QTest::newRow("minimum size, four panes: 24 each") << QSize(240, 160) << 4 << 24;
}

void ChartIndicatorsTest::paneGeometry()
{
    QFETCH(QSize, size);
    QFETCH(int, panes);
    QFETCH(int, paneHeight);
    const ChartViewport view(size, panes, false, 7.0, 0, 100);
    QCOMPARE(view.paneCount(), panes);
    // Stacked without gaps down to the time axis, one pixel under the plot.
    int top = view.plotRect().bottom() + 2;
    for (int i = 0; i < panes; ++i) {
        const QRect pane = view.paneRect(i);
        QCOMPARE(pane.top(), top);
        QCOMPARE(pane.height(), paneHeight);
        QCOMPARE(pane.width(), view.plotRect().width());
        top = pane.bottom() + 1;
    }
    QCOMPARE(top, size.height() - ChartViewport::timeAxisHeight);
    QCOMPARE(view.timeAxisBaseline(), top - 1);
    // One pane is the RSI pane exactly.
    if (panes == 1) {
        const ChartViewport rsi(size, true, false, 7.0, 0, 100);
        QCOMPARE(view.paneRect(0), rsi.rsiRect());
        QCOMPARE(view.plotRect(), rsi.plotRect());
    }
}

void ChartIndicatorsTest::editOneAverageFromTheMenu()
{
    ChartWidget *chart = m_window->chart();
    chart->setMovingAverages({MovingAverage{0, 20, QColor(0xff, 0xd5, 0x4f)},
                              MovingAverage{1, 50, QColor(0x4f, 0xc3, 0xf7)},
                              MovingAverage{0, 100, QColor(0xba, 0x68, 0xc8)}});
    QStringList offered;
    whenModal<IndicatorDialog>([&offered](IndicatorDialog *dialog) {
        const auto boxes = dialog->findChildren<QComboBox *>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->currentIndex(), 1); // exponential, as the line is
        for (int i = 0; i < boxes.at(1)->count(); ++i)
            offered.append(boxes.at(1)->itemText(i));
        QSpinBox *period = dialog->findChild<QSpinBox *>();
        QCOMPARE(period->value(), 50);
        boxes.at(0)->setCurrentIndex(0);
        boxes.at(1)->setCurrentIndex(5);
        period->setValue(30);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->accessibleName() == u"Colour:")
                IndicatorDialog::setColorOf(button, QColor(0x12, 0x34, 0x56));
        }
        dialog->accept();
    });
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    QAction *edit = entry(menu.get(), {u"Indicators"_qs, u"EMA(50)"_qs, u"Edit..."_qs});
    QVERIFY(edit);
    edit->trigger();
    QCOMPARE(offered, (QStringList{u"Close"_qs, u"Open"_qs, u"High"_qs, u"Low"_qs,
                                   u"Median Price (HL/2)"_qs, u"Typical Price (HLC/3)"_qs}));
    const QList<MovingAverage> averages = chart->movingAverages();
    QCOMPARE(averages.size(), 3);
    // Edited in place; the others untouched.
    QCOMPARE(averages.at(1).type, 0);
    QCOMPARE(averages.at(1).period, 30);
    QVERIFY(averages.at(1).price == AppliedPrice::Typical);
    QCOMPARE(averages.at(1).color, QColor(0x12, 0x34, 0x56));
    QCOMPARE(averages.at(0).period, 20);
    QCOMPARE(averages.at(2).period, 100);

    // Cancel changes nothing.
    whenModal<IndicatorDialog>([](IndicatorDialog *dialog) {
        dialog->findChild<QSpinBox *>()->setValue(7);
        dialog->reject();
    });
    menu.reset(m_window->createChartMenu());
    entry(menu.get(), {u"Indicators"_qs, u"SMA(20)"_qs, u"Edit..."_qs})->trigger();
    QCOMPARE(chart->movingAverages().at(0).period, 20);
}

void ChartIndicatorsTest::removeOneAverage()
{
    ChartWidget *chart = m_window->chart();
    chart->setMovingAverages({MovingAverage{0, 20, Qt::yellow}, MovingAverage{1, 50, Qt::cyan},
                              MovingAverage{1, 50, Qt::red}});
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    QMenu *indicators = entry(menu.get(), {u"Indicators"_qs})->menu();
    // Two lines of the same name are two entries, each removing its own line.
    QList<QAction *> lines;
    for (QAction *action : indicators->actions()) {
        if (action->text() == u"EMA(50)")
            lines.append(action);
    }
    QCOMPARE(lines.size(), 2);
    entry(lines.at(1)->menu(), {u"Remove"_qs})->trigger();
    const QList<MovingAverage> averages = chart->movingAverages();
    QCOMPARE(averages.size(), 2);
    QCOMPARE(averages.at(0).color, QColor(Qt::yellow));
    QCOMPARE(averages.at(1).color, QColor(Qt::cyan));
}

void ChartIndicatorsTest::doubleClickOnALegendEdits()
{
    ChartWidget *chart = m_window->chart();
    chart->setMovingAverages({MovingAverage{0, 20, Qt::yellow}, MovingAverage{1, 50, Qt::cyan}});
    ChartStudies studies = chart->studies();
    studies.bandsShown = true;
    chart->setStudies(studies);
    (void)chart->grab(); // lays the legend out
    QSignalSpy averages(chart, &ChartWidget::averageEditRequested);
    QSignalSpy bands(chart, &ChartWidget::bandsEditRequested);
    // Find the entries along the legend's row.
    const int row = 28 - 3;
    QList<int> found;
    for (int x = 0; x < 600; ++x) {
        const int at = chart->legendAt(QPoint(x, row));
        if (at != -1 && (found.isEmpty() || found.last() != at))
            found.append(at);
    }
    QCOMPARE(found, (QList<int>{0, 1, ChartWidget::bandsLegend}));
    QCOMPARE(chart->legendAt(QPoint(10, 150)), -1);

    int second = 0;
    while (chart->legendAt(QPoint(second, row)) != 1)
        ++second;
    whenModal<IndicatorDialog>([](IndicatorDialog *dialog) {
        QCOMPARE(dialog->findChild<QSpinBox *>()->value(), 50);
        dialog->reject();
    });
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, QPoint(second + 2, row));
    QCOMPARE(averages.size(), 1);
    QCOMPARE(averages.first().first().toInt(), 1);
    QCOMPARE(bands.size(), 0);
}

void ChartIndicatorsTest::dialogsShowTheirIndicator()
{
    ChartWidget *chart = m_window->chart();
    whenModal<IndicatorDialog>([](IndicatorDialog *dialog) {
        const auto boxes = dialog->findChildren<QSpinBox *>();
        QCOMPARE(boxes.size(), 3);
        boxes.at(0)->setValue(30); // fast above slow: slow is raised above it
        boxes.at(1)->setValue(20);
        dialog->accept();
    });
    m_window->editMacd();
    QVERIFY(chart->studies().macdShown);
    QVERIFY(chart->studies().macd == (Studies::MacdParams{30, 31, 9}));
    QCOMPARE(chart->panes().count, 1);

    whenModal<IndicatorDialog>([](IndicatorDialog *dialog) {
        dialog->findChild<QSpinBox *>()->setValue(9);
        const auto levels = dialog->findChildren<QDoubleSpinBox *>();
        levels.at(0)->setValue(20); // "upper" below "lower": swapped
        levels.at(1)->setValue(80);
        dialog->accept();
    });
    m_window->editRsi();
    QVERIFY(chart->rsiEnabled());
    QCOMPARE(chart->rsiPeriod(), 9);
    QCOMPARE(chart->studies().rsiLow, 20.0);
    QCOMPARE(chart->studies().rsiHigh, 80.0);
    // RSI above MACD.
    QCOMPARE(chart->panes().count, 2);
    QVERIFY(chart->panes().panes.at(0) == ChartStudies::Pane::Rsi);

    // The check entries hide and show with the settings kept.
    std::unique_ptr<QMenu> menu(m_window->createChartMenu());
    QAction *macd = entry(menu.get(), {u"Indicators"_qs, u"MACD"_qs});
    QVERIFY(macd->isChecked());
    macd->trigger();
    QVERIFY(!chart->studies().macdShown);
    QVERIFY(chart->studies().macd == (Studies::MacdParams{30, 31, 9}));
    menu.reset(m_window->createChartMenu());
    entry(menu.get(), {u"Indicators"_qs, u"ATR"_qs})->trigger();
    QVERIFY(chart->studies().atrShown);
    QCOMPARE(entry(menu.get(), {u"Indicators"_qs, u"RSI (9)"_qs}) != nullptr, true);
}

void ChartIndicatorsTest::dataWindowListsEveryIndicator()
{
    ChartWidget *chart = m_window->chart();
    chart->setMovingAverages({MovingAverage{0, 20, Qt::yellow, AppliedPrice::Median}});
    chart->setRsi(true, 14);
    chart->setStudies(everyStudy());
    m_window->showDataWindow();
    auto *data = m_window->findChild<DataWindow *>();
    QVERIFY(data);
    const ChartViewport view = chart->viewport();
    const QPoint over(view.plotRect().center());
    moveMouse(chart, over);
    const qsizetype index = chart->hoveredIndex();
    QVERIFY(index > 100);
    data->refresh();
    const QString text = data->label()->text();
    const QList<Candle> &candles = chart->candles();
    const QString sma =
        QString::number(computeMa(candles, 0, 20, AppliedPrice::Median).at(index), 'f', 5);
    Studies::Atr atr;
    Studies::computeAtr(candles, {14}, 0, atr);
    Studies::Bands bands;
    Studies::computeBands(candles, {20, 2.0}, 0, bands);
    for (const QString &line : QStringList{
             u"<br>SMA(20): "_qs + sma,
             u"<br>BB(20, 2): "_qs + QString::number(bands.upper.at(index), 'f', 5) + u" / "_qs,
             u"<br>RSI(14): "_qs + QString::number(computeRsi(candles, 14).at(index), 'f', 2),
             u"<br>MACD(12,26,9): "_qs, u"<br>Stoch(14,3,3): "_qs,
             u"<br>ATR(14): "_qs + QString::number(atr.atr.at(index), 'f', 6)})
        QVERIFY2(text.contains(line), qPrintable(line + u" in "_qs + text));
    QVERIFY(text.startsWith(u"<b>EURUSD</b>"_qs));
}

void ChartIndicatorsTest::settingsComeBackInAnotherWindow()
{
    ChartWidget *chart = m_window->chart();
    chart->setMovingAverages({MovingAverage{1, 10, QColor(0x81, 0xc7, 0x84), AppliedPrice::High}});
    chart->setRsi(true, 21);
    ChartStudies studies = everyStudy();
    studies.stochasticShown = false; // hidden, its settings kept
    studies.stochastic = {5, 3, 1};
    studies.bands = {30, 2.5};
    studies.rsiLow = 20;
    studies.rsiHigh = 80;
    chart->setStudies(studies);
    // Through the text the layout stores, into the window of the next start.
    const QByteArray stored = QJsonDocument(m_window->settingsJson()).toJson();
    ChartWindow next(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, u"acc-1"_qs);
    next.applySettings(QJsonDocument::fromJson(stored).object());
    QVERIFY(next.chart()->studies() == chart->studies());
    QCOMPARE(next.chart()->rsiPeriod(), 21);
    QCOMPARE(next.chart()->movingAverages().size(), 1);
    QVERIFY(next.chart()->movingAverages().at(0).price == AppliedPrice::High);
    QCOMPARE(next.settingsJson(), m_window->settingsJson());
}

void ChartIndicatorsTest::olderSettingsLeaveTheNewIndicators()
{
    // A file of the version before: an older object changes what it knows and nothing else.
    ChartWidget *chart = m_window->chart();
    chart->setStudies(everyStudy());
    const QByteArray older = R"({"mas":[{"type":"sma","period":20,"color":"#ffd54f"}],
        "rsi":false,"rsiPeriod":14,"chartType":1,"chartShift":false,"autoScroll":true})";
    m_window->applySettings(QJsonDocument::fromJson(older).object());
    QVERIFY(chart->studies() == everyStudy());
    QCOMPARE(chart->movingAverages().size(), 1);
    QVERIFY(chart->movingAverages().at(0).price == AppliedPrice::Close);
    QVERIFY(chart->chartType() == ChartType::Bars);
    // And into a new chart it gives a chart as the older version showed it.
    ChartWindow fresh(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, u"acc-1"_qs);
    fresh.applySettings(QJsonDocument::fromJson(older).object());
    QCOMPARE(fresh.chart()->panes().count, 0);
    QVERIFY(!fresh.chart()->studies().bandsShown);
}

void ChartIndicatorsTest::lightSchemeDerivesItsColours()
{
    // The dark default keeps its fixed colours.
    const ChartLook dark(ChartWidget::Colors::defaults());
    QCOMPARE(dark.header().name(), u"#b8b8b8"_qs);
    QCOMPARE(dark.paneBackground().name(), u"#0a0a0a"_qs);
    QCOMPARE(dark.newDrawing().name(), u"#e0e0e0"_qs);

    ChartWidget chart;
    chart.resize(700, 420);
    ChartWidget::Colors blackWhite;
    const ChartSettings::ColorNames names = ChartSettings::blackWhiteColors();
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        blackWhite.role(role) = QColor::fromString(names.at(static_cast<size_t>(role)));
    chart.setColors(blackWhite);
    chart.setCandles(waves(200));
    chart.setRsi(true, 14);
    const ChartLook light(blackWhite);
    QCOMPARE(light.header(), blackWhite.axis);
    QCOMPARE(light.newDrawing(), blackWhite.axis);
    QVERIFY(light.paneBackground().lightness() > 200);

    // The RSI pane is light, not black.
    const QImage image = chart.grab().toImage();
    const QRect pane = chart.viewport().rsiRect();
    QCOMPARE(image.pixel(pane.left() + 2, pane.bottom() - 2), light.paneBackground().rgb());
    // A new drawing takes the dark colour.
    QSignalSpy created(&chart, &ChartWidget::drawingCreated);
    chart.setTool(DrawingTool::HorizontalLine);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(200, 120));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().value<ChartWidget::Drawing>().color, blackWhite.axis);
}

QTEST_MAIN(ChartIndicatorsTest)
#include "test_chartindicators.moc"
