// The chart without a mouse: scrolling the history, the keyboard crosshair with the hovered
// bar's data, and the timeframe keys of the chart window.

#include "base/settingsstore.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "testenv.h"

#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<Candle> candles(int count, qint64 barMs = 900000)
{
    QList<Candle> out;
    const qint64 start = 1709600400000 - count * barMs;
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.0001 * i;
        out.append(
            Candle{start + i * barMs, open, open + 0.0004, open - 0.0003, open + 0.0001, 100 + i});
    }
    return out;
}

constexpr int barCount = 300;
constexpr double newest = barCount - 1;

} // namespace

class TestChartKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scrollKeys_data();
    void scrollKeys();
    void crosshairMovesBarByBar();
    void crosshairKeepsItsBarInView();
    void timeframeKeys_data();
    void timeframeKeys();

private:
    TestEnv m_env;
    std::unique_ptr<ChartWidget> m_chart;
};

void TestChartKeys::init()
{
    m_chart = std::make_unique<ChartWidget>();
    m_chart->resize(800, 400);
    m_chart->setCandles(candles(barCount));
}

void TestChartKeys::scrollKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<double>("rightIndex"); // < 0: the bars of one screen, less one, minus it
    QTest::addColumn<bool>("autoScroll");
    // One screen of bars: what the plot holds at the spacing (checked below).
    QTest::newRow("left scrolls one bar back") << QList<int>{Qt::Key_Left} << newest - 1 << false;
    QTest::newRow("right at the newest bar stays") << QList<int>{Qt::Key_Right} << newest << true;
    QTest::newRow("back and forward again")
        << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Right} << newest - 1 << false;
    QTest::newRow("right back to the newest turns auto scroll on")
        << QList<int>{Qt::Key_Left, Qt::Key_Right} << newest << true;
    QTest::newRow("page up one screen back") << QList<int>{Qt::Key_PageUp} << -1.0 << false;
    QTest::newRow("page down after page up")
        << QList<int>{Qt::Key_PageUp, Qt::Key_PageDown} << newest << true;
    QTest::newRow("home: the first bar at the left edge")
        << QList<int>{Qt::Key_Home} << -2.0 << false;
    QTest::newRow("end after home") << QList<int>{Qt::Key_Home, Qt::Key_End} << newest << true;
    QTest::newRow("left stops at the first bar")
        << QList<int>{Qt::Key_Home, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp}
        << 0.0 << false;
}

void TestChartKeys::scrollKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(double, rightIndex);
    QFETCH(bool, autoScroll);
    const int screen =
        static_cast<int>(m_chart->viewport().plotRect().width() / m_chart->barSpacing());
    QVERIFY(screen > 20 && screen < barCount / 2);
    if (rightIndex == -1.0)
        rightIndex = newest - screen;
    if (rightIndex == -2.0)
        rightIndex = screen - 1;
    QSignalSpy autoScrollChanges(m_chart.get(), &ChartWidget::autoScrollChanged);
    for (int key : keys)
        QTest::keyClick(m_chart.get(), static_cast<Qt::Key>(key));
    QCOMPARE(m_chart->rightIndex(), rightIndex);
    QCOMPARE(m_chart->autoScroll(), autoScroll);
    if (rightIndex == screen - 1)
        QCOMPARE(m_chart->viewport().visibleRange().first, 0);
    // Every change of the mode is told, as for panning.
    bool last = true;
    for (const QList<QVariant> &change : std::as_const(autoScrollChanges)) {
        QVERIFY(change.at(0).toBool() != last);
        last = change.at(0).toBool();
    }
    QCOMPARE(last, autoScroll);
}

void TestChartKeys::crosshairMovesBarByBar()
{
    QSignalSpy moved(m_chart.get(), &ChartWidget::crosshairMoved);
    QCOMPARE(m_chart->keyCrosshairBar(), -1);
    // The first Ctrl+arrow shows the crosshair on the newest bar in view.
    QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(m_chart->keyCrosshairBar(), barCount - 1);
    QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(m_chart.get(), Qt::Key_Right, Qt::ControlModifier);
    const qsizetype bar = barCount - 2;
    QCOMPARE(m_chart->keyCrosshairBar(), bar);
    QCOMPARE(moved.size(), 4);

    // The data are those of hovering the bar: the status line, the data window, the header.
    const Candle &candle = m_chart->candles().at(bar);
    QCOMPARE(moved.last().at(0).toString(),
             u"O: %1  H: %2  L: %3  C: %4  V: %5"_qs
                 .arg(QString::number(candle.open, 'f', 5), QString::number(candle.high, 'f', 5),
                      QString::number(candle.low, 'f', 5), QString::number(candle.close, 'f', 5))
                 .arg(candle.volume));
    qint64 time = 0;
    double open = 0, high = 0, low = 0, close = 0;
    int volume = 0;
    QVERIFY(m_chart->hoveredCandle(&time, &open, &high, &low, &close, &volume));
    QCOMPARE(time, candle.time);
    QCOMPARE(close, candle.close);
    QVERIFY(m_chart->viewport().plotRect().contains(m_chart->mousePos()));
    QCOMPARE(m_chart->barDescription(bar), timeLabel(candle.time, true, m_chart->barMs()) +
                                               u"  "_qs + moved.last().at(0).toString());
    // Plain arrows scroll the history and leave the crosshair on its bar.
    QTest::keyClick(m_chart.get(), Qt::Key_Left);
    QCOMPARE(m_chart->keyCrosshairBar(), bar);

    // Escape takes it away; the pointer takes it over.
    QTest::keyClick(m_chart.get(), Qt::Key_Escape);
    QCOMPARE(m_chart->keyCrosshairBar(), -1);
    QCOMPARE(moved.last().at(0).toString(), QString());
    QVERIFY(!m_chart->hoveredCandle(&time, &open, &high, &low, &close, &volume));
    QTest::keyClick(m_chart.get(), Qt::Key_Right, Qt::ControlModifier);
    const QPointF centre = m_chart->viewport().plotRect().center();
    QMouseEvent move(QEvent::MouseMove, centre, m_chart->mapToGlobal(centre), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_chart.get(), &move);
    QCOMPARE(m_chart->keyCrosshairBar(), -1);
}

void TestChartKeys::crosshairKeepsItsBarInView()
{
    const ChartViewport::Range range = m_chart->viewport().visibleRange();
    QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    for (qsizetype i = range.first; i < range.last + 5; ++i)
        QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(m_chart->keyCrosshairBar(), range.first - 5);
    // The history scrolled under it by the bars it went past the left edge.
    QCOMPARE(m_chart->viewport().visibleRange().first, range.first - 5);
    QVERIFY(!m_chart->autoScroll());
    QVERIFY(m_chart->viewport().plotRect().contains(m_chart->mousePos()));
    // At the first bar it stops.
    for (int i = 0; i < barCount; ++i)
        QTest::keyClick(m_chart.get(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(m_chart->keyCrosshairBar(), 0);
}

void TestChartKeys::timeframeKeys_data()
{
    QTest::addColumn<QStringList>("assigned"); // empty: the default keys
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("timeframe"); // after the key; "15m" is the chart's own
    QTest::newRow("1 is M1") << QStringList() << int(Qt::Key_1) << 0 << u"1m"_qs;
    QTest::newRow("4 is H1") << QStringList() << int(Qt::Key_4) << 0 << u"1h"_qs;
    QTest::newRow("8 is MN") << QStringList() << int(Qt::Key_8) << 0 << u"1mn"_qs;
    QTest::newRow("keypad 6 is D1")
        << QStringList() << int(Qt::Key_6) << int(Qt::KeypadModifier) << u"1d"_qs;
    QTest::newRow("9 is nothing") << QStringList() << int(Qt::Key_9) << 0 << u"15m"_qs;
    const QStringList alt{u"Alt+1"_qs, u"Alt+2"_qs, u"Alt+3"_qs, u"Alt+4"_qs,
                          u"Alt+5"_qs, u"Alt+6"_qs, u"Alt+7"_qs, u"Alt+8"_qs};
    QTest::newRow("the trader's Alt+5 is H4")
        << alt << int(Qt::Key_5) << int(Qt::AltModifier) << u"4h"_qs;
    QTest::newRow("the trader's keys replace the digits")
        << alt << int(Qt::Key_5) << 0 << u"15m"_qs;
    QTest::newRow("an assignment of seven keys is not used")
        << alt.mid(1) << int(Qt::Key_2) << 0 << u"5m"_qs;
}

void TestChartKeys::timeframeKeys()
{
    QFETCH(QStringList, assigned);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, timeframe);
    QSettings &settings = SettingsStore::instance().settings();
    if (assigned.isEmpty())
        settings.remove(u"chart/timeframeKeys"_qs);
    else
        settings.setValue(u"chart/timeframeKeys"_qs, assigned);
    // No server: the history request goes nowhere, the timeframe changes all the same.
    ChartWindow window(nullptr, u"EURUSD"_qs, 5, u"15m"_qs, QString());
    QSignalSpy changed(&window, &ChartWindow::timeframeChanged);
    // Through the chart, which passes on the keys it does not take.
    QTest::keyClick(window.chart(), static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(window.timeframe(), timeframe);
    QCOMPARE(changed.size(), timeframe == u"15m" ? 0 : 1);
    settings.remove(u"chart/timeframeKeys"_qs);
}

QTEST_MAIN(TestChartKeys)
#include "test_chartkeys.moc"
