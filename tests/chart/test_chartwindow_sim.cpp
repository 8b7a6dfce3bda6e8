// The chart window's candle history against the real simulator: a load, a failed load, the
// generation number dropping a superseded answer, and an answer for a closed window.

#include "app/settingsstore.h"
#include "chart/chartwindow.h"
#include "chart/timeframes.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class ChartWindowSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadsHistory();
    void failedLoadKeepsTheChart();
    void supersededAnswerIsDropped();
    void answerForClosedWindowIsDropped();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

void ChartWindowSimTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    const QString token = m_sim->login();
    QVERIFY(!token.isEmpty());
    SettingsStore::instance().setServerUrl(m_sim->baseUrl());
    SettingsStore::instance().setToken(token);
    m_api = std::make_unique<ApiClient>();
}

void ChartWindowSimTest::init()
{
    QVERIFY(m_sim->control(u"clear_faults"_qs));
}

void ChartWindowSimTest::loadsHistory()
{
    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"1h"_qs, QString());
    QSignalSpy log(&window, &ChartWindow::logMessage);
    QVERIFY(log.wait(10000));
    QCOMPARE(log.first().at(0).toString(), u"Chart"_qs);
    const QList<Candle> &candles = window.chart()->candles();
    QVERIFY(candles.size() > 10);
    QCOMPARE(log.first().at(1).toString(), u"EURUSD,H1: %1 candles loaded"_qs.arg(candles.size()));
    QCOMPARE(candles.at(1).time - candles.at(0).time, msForTimeframe(u"1h"_qs));
    QVERIFY(window.chart()->autoScroll());
    QCOMPARE(window.chart()->rightIndex(), double(candles.size() - 1));

    // Live prices of the feed's shape fold into the forming bar.
    const Candle newest = candles.last();
    window.onPrices(QJsonObject{{u"EURUSD"_qs, QJsonObject{{u"bid"_qs, newest.close},
                                                           {u"ask"_qs, newest.close + 0.0002}}}});
    QCOMPARE(window.chart()->bid(), newest.close);
    if (qEnvironmentVariableIsSet("KORVANE_CHART_PNG")) {
        window.resize(760, 460);
        window.grab().save(qEnvironmentVariable("KORVANE_CHART_PNG"));
    }
}

void ChartWindowSimTest::failedLoadKeepsTheChart()
{
    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"15m"_qs, QString());
    QSignalSpy log(&window, &ChartWindow::logMessage);
    QVERIFY(log.wait(10000));
    const qsizetype loaded = window.chart()->candles().size();

    QVERIFY(
        m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/candles"_qs}, {u"status"_qs, 500}}));
    window.loadHistory();
    QVERIFY(log.wait(10000));
    QCOMPARE(log.last().at(1).toString(), u"EURUSD: failed to load candles: Injected failure"_qs);
    QCOMPARE(window.chart()->candles().size(), loaded);

    // An answer that is not a candle list is a failure too, not an empty chart.
    QVERIFY(m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/candles"_qs},
                                             {u"status"_qs, 200},
                                             {u"body"_qs, QJsonObject{{u"rows"_qs, 3}}}}));
    window.loadHistory();
    QVERIFY(log.wait(10000));
    QVERIFY(log.last().at(1).toString().startsWith(u"EURUSD: failed to load candles: "_qs));
    QCOMPARE(window.chart()->candles().size(), loaded);

    // An expired session is the session's own line; the chart adds none of its own.
    QVERIFY(
        m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/candles"_qs}, {u"status"_qs, 401}}));
    QSignalSpy expired(m_api.get(), &ApiClient::unauthorized);
    const qsizetype lines = log.count();
    window.loadHistory();
    QVERIFY(expired.wait(10000));
    QTest::qWait(50);
    QCOMPARE(log.count(), lines);
    QCOMPARE(window.chart()->candles().size(), loaded);
}

void ChartWindowSimTest::supersededAnswerIsDropped()
{
    // The H1 request is held back; the M1 request that follows is answered first. When the H1
    // answer finally arrives it must not replace the M1 bars.
    QVERIFY(m_sim->control(u"delay_next"_qs, {{u"path"_qs, u"/api/candles"_qs}, {u"ms"_qs, 1500}}));
    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"1h"_qs, QString());
    QSignalSpy log(&window, &ChartWindow::logMessage);
    window.setTimeframe(u"1m"_qs);
    QVERIFY(log.wait(10000));
    QCOMPARE(log.count(), 1);
    QVERIFY(log.first().at(1).toString().startsWith(u"EURUSD,M1: "_qs));

    QTest::qWait(2500); // the delayed H1 answer has arrived by now
    QCOMPARE(log.count(), 1);
    const QList<Candle> &candles = window.chart()->candles();
    QVERIFY(candles.size() > 2);
    QCOMPARE(candles.at(1).time - candles.at(0).time, qint64(60000));
    QCOMPARE(window.timeframe(), u"1m"_qs);
}

void ChartWindowSimTest::answerForClosedWindowIsDropped()
{
    QVERIFY(m_sim->control(u"delay_next"_qs, {{u"path"_qs, u"/api/candles"_qs}, {u"ms"_qs, 500}}));
    QPointer<ChartWindow> window =
        new ChartWindow(m_api.get(), u"EURUSD"_qs, 5, u"1h"_qs, QString());
    int logged = 0;
    connect(window, &ChartWindow::logMessage, this, [&logged] { ++logged; });
    delete window;
    // The reply still completes inside the client; its callback must find no window.
    QTest::qWait(1200);
    QCOMPARE(logged, 0);
    QVERIFY(window.isNull());
}

QTEST_MAIN(ChartWindowSimTest)
#include "test_chartwindow_sim.moc"
