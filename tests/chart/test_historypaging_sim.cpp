// Older candles paged in from the real simulator: the series grows into one gap-free list, the
// view stays on the bars it showed, and a pan that reaches the first bar goes on while the
// page loads.

#include "chart/chartwindow.h"
#include "market/historypager.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

void mouse(QWidget &widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

bool gapFree(const QList<Candle> &series, qint64 barMs)
{
    for (qsizetype i = 1; i < series.size(); ++i) {
        if (series.at(i).time - series.at(i - 1).time != barMs)
            return false;
    }
    return true;
}

} // namespace

class HistoryPagingSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void zoomedOutViewFillsWithOlderBars();
    void panToTheFirstBarLoadsWhilePanning();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

void HistoryPagingSimTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    QVERIFY(!m_sim->signInTerminal().isEmpty());
    m_api = std::make_unique<ApiClient>();
}

void HistoryPagingSimTest::zoomedOutViewFillsWithOlderBars()
{
    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"15m"_qs, QString());
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ChartWidget &chart = *window.chart();
    QTRY_VERIFY_WITH_TIMEOUT(!chart.candles().isEmpty(), 10000);
    const qsizetype loaded = chart.candles().size();
    const Candle newest = chart.candles().last();
    // At one pixel a bar, the plot holds more bars than the first answer brought: pages are
    // asked for until the first bar is out of view.
    for (int i = 0; i < 15; ++i)
        chart.zoomOut();
    QTRY_VERIFY_WITH_TIMEOUT(!chart.firstBarShown() && !window.historyPager()->loading(), 10000);
    QVERIFY(chart.candles().size() > loaded);
    QVERIFY(gapFree(chart.candles(), 900000));
    QCOMPARE(chart.candles().last().time, newest.time);
    QVERIFY(chart.autoScroll());
    QCOMPARE(chart.rightIndex(), double(chart.candles().size() - 1));
    QVERIFY(!window.historyPager()->exhausted());
}

void HistoryPagingSimTest::panToTheFirstBarLoadsWhilePanning()
{
    ChartWindow window(m_api.get(), u"GBPUSD"_qs, 5, u"1h"_qs, QString());
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ChartWidget &chart = *window.chart();
    QTRY_VERIFY_WITH_TIMEOUT(!chart.candles().isEmpty(), 10000);
    QVERIFY(!chart.firstBarShown());
    const qsizetype loaded = chart.candles().size();
    // The next page is held back while the pan goes on.
    QVERIFY(m_sim->control(u"delay_next"_qs, {{u"path"_qs, u"/api/candles"_qs}, {u"ms"_qs, 800}}));
    const QPoint start = chart.viewport().plotRect().center();
    mouse(chart, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const int far = int(chart.barSpacing() * double(loaded));
    mouse(chart, QEvent::MouseMove, start + QPoint(far, 0), Qt::NoButton, Qt::LeftButton);
    QVERIFY(chart.firstBarShown());
    QVERIFY(window.historyPager()->loading());
    QVERIFY(window.historyBusyMark()->isVisible());
    // Still panning: back a little while the page is out.
    mouse(chart, QEvent::MouseMove, start + QPoint(far - 70, 0), Qt::NoButton, Qt::LeftButton);
    const qint64 shownTime = chart.candles().at(qsizetype(chart.rightIndex())).time;
    QTRY_VERIFY_WITH_TIMEOUT(chart.candles().size() > loaded, 10000);
    // The same bar is at the right anchor after the merge; the pan goes on from there.
    QCOMPARE(chart.candles().at(qsizetype(chart.rightIndex())).time, shownTime);
    QVERIFY(gapFree(chart.candles(), 3600000));
    mouse(chart, QEvent::MouseMove, start + QPoint(far - 140, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(chart.candles().at(qsizetype(chart.rightIndex())).time, shownTime + 10 * 3600000);
    mouse(chart, QEvent::MouseButtonRelease, start + QPoint(far - 140, 0), Qt::LeftButton,
          Qt::NoButton);
    QVERIFY(!chart.autoScroll());
}

QTEST_MAIN(HistoryPagingSimTest)
#include "test_historypaging_sim.moc"
