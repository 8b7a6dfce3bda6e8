// The chart window against the real simulator: its candle history (a load, a failed load, the
// generation number dropping a superseded answer, an answer for a closed window) and its
// drawings (placed, stored and listed again, kept when not stored, undone from the keyboard).

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "market/drawingstore.h"
#include "market/timeframes.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

void click(QWidget &widget, QPoint pos)
{
    const QPointF global = widget.mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// Waits until the window shows its candles and an applied list of drawings.
bool ready(ChartWindow &window)
{
    QSignalSpy finished(window.drawingStore(), &DrawingStore::listFinished);
    bool listed = false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && (!listed || window.chart()->candles().isEmpty())) {
        if (finished.wait(100))
            listed = listed || finished.last().at(0).toBool();
        else
            QCoreApplication::processEvents();
    }
    return listed && !window.chart()->candles().isEmpty();
}

// Places a horizontal line in the middle of the chart with the tool, as the user does.
void placeLine(ChartWindow &window)
{
    window.setTool(u"hline"_qs);
    click(*window.chart(), window.chart()->viewport().plotRect().center());
}

} // namespace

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
    void placedLineIsStoredAndComesBack();
    void unstoredLineIsKeptAndUndone();

private:
    // What the server lists for the symbol and account, as ids.
    QStringList stored(const QString &symbol, const QString &accountId);

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

void ChartWindowSimTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    QVERIFY(!m_sim->signInTerminal().isEmpty());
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
    window.onPrices(
        readQuotes(QJsonObject{{u"EURUSD"_qs, QJsonObject{{u"bid"_qs, newest.close},
                                                          {u"ask"_qs, newest.close + 0.0002}}}}));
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

QStringList ChartWindowSimTest::stored(const QString &symbol, const QString &accountId)
{
    const SimProcess::Answer answer =
        m_sim->request("GET", u"/api/drawings?symbol=%1&accountId=%2"_qs.arg(symbol, accountId), {},
                       SettingsStore::instance().token());
    QStringList ids;
    for (const QJsonValue value : answer.body.array())
        ids.append(value.toObject().value(u"id"_qs).toString());
    return ids;
}

void ChartWindowSimTest::placedLineIsStoredAndComesBack()
{
    const QString token = SettingsStore::instance().token();
    const QString account = m_sim->accountId(token, 3);
    auto window = std::make_unique<ChartWindow>(m_api.get(), u"XAUUSD"_qs, 2, u"1h"_qs, account);
    window->resize(800, 500);
    QVERIFY(ready(*window));
    placeLine(*window);
    const ChartWidget *chart = window->chart();
    QCOMPARE(chart->drawings().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!chart->drawings().first().id.isEmpty(), 10000);
    const ChartWidget::Drawing placed = chart->drawings().first();
    QVERIFY(!placed.unsaved);
    QCOMPARE(stored(u"XAUUSD"_qs, account), QStringList{placed.id});

    const auto sameLine = [&placed](const ChartWindow &other) {
        const QList<ChartWidget::Drawing> &drawings = other.chart()->drawings();
        return drawings.size() == 1 && drawings.first().id == placed.id &&
               drawings.first().toolType == u"hline" &&
               drawings.first().points.first().time == placed.points.first().time &&
               drawings.first().points.first().price == placed.points.first().price &&
               drawings.first().color == placed.color;
    };
    // A second window of the symbol, on another timeframe, shows it.
    ChartWindow second(m_api.get(), u"XAUUSD"_qs, 2, u"15m"_qs, account);
    QVERIFY(ready(second));
    QVERIFY(sameLine(second));

    // So does the window opened again after it was closed.
    window.reset();
    ChartWindow reopened(m_api.get(), u"XAUUSD"_qs, 2, u"1h"_qs, account);
    QVERIFY(ready(reopened));
    QVERIFY(sameLine(reopened));

    // Another account's chart of the symbol does not.
    ChartWindow otherAccount(m_api.get(), u"XAUUSD"_qs, 2, u"1h"_qs, m_sim->accountId(token, 4));
    QVERIFY(ready(otherAccount));
    QVERIFY(otherAccount.chart()->drawings().isEmpty());
}

void ChartWindowSimTest::unstoredLineIsKeptAndUndone()
{
    const QString account = m_sim->accountId(SettingsStore::instance().token(), 3);
    ChartWindow window(m_api.get(), u"BTCUSD"_qs, 2, u"1h"_qs, account);
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(ready(window));
    ChartWidget *chart = window.chart();
    QSignalSpy log(&window, &ChartWindow::logMessage);
    QVERIFY(m_sim->control(
        u"fail_next"_qs,
        {{u"path"_qs, u"/api/drawings"_qs}, {u"method"_qs, u"POST"_qs}, {u"status"_qs, 503}}));
    placeLine(window);
    QVERIFY(log.wait(10000));
    QCOMPARE(log.count(), 1);
    QVERIFY(log.first().at(1).toString().startsWith(u"BTCUSD: drawing not stored: "_qs));
    QCOMPARE(chart->drawings().size(), 1);
    QVERIFY(chart->drawings().first().unsaved);

    // The feed's next hello sends it again; stored, it is no longer marked.
    window.onHello();
    QTRY_VERIFY_WITH_TIMEOUT(chart->drawings().size() == 1 && !chart->drawings().first().unsaved &&
                                 !chart->drawings().first().id.isEmpty(),
                             10000);
    QCOMPARE(stored(u"BTCUSD"_qs, account), QStringList{chart->drawings().first().id});

    // Ctrl+Z on the chart takes the line back, on the server too; Ctrl+Shift+Z (or Ctrl+Y)
    // stores it again.
    QVERIFY(window.canUndo());
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(chart->drawings().isEmpty());
    QVERIFY(window.canRedo());
    QTRY_VERIFY_WITH_TIMEOUT(stored(u"BTCUSD"_qs, account).isEmpty(), 10000);
    QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(chart->drawings().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(stored(u"BTCUSD"_qs, account).size() == 1, 10000);
    // Ctrl+Y redoes as well.
    QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(chart->drawings().isEmpty());
    QTest::keyClick(chart, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(chart->drawings().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(stored(u"BTCUSD"_qs, account).size() == 1, 10000);
    QCOMPARE(log.count(), 1);
}

QTEST_MAIN(ChartWindowSimTest)
#include "test_chartwindow_sim.moc"
