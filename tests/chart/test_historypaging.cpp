// Older candles paged in from a server that may not know the request's "to" member: an answer
// with nothing older stops the paging, one that repeats bars is merged without them, a failure
// is asked again later; the busy mark shows while a page loads.

#include "chart/chartwindow.h"
#include "httpfixturetest.h"
#include "market/historypager.h"
#include "testenv.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 hour = 3600000;
constexpr qint64 firstTime = 1798761600000; // 2027-01-01 00:00 UTC

QByteArray candlesJson(qint64 from, int count)
{
    QJsonArray bars;
    for (int i = 0; i < count; ++i) {
        const double price = 1.1 + i * 0.0001;
        bars.append(QJsonObject{
            {u"timestamp"_qs,
             QDateTime::fromMSecsSinceEpoch(from + i * hour, Qt::UTC).toString(Qt::ISODateWithMs)},
            {u"open"_qs, price},
            {u"high"_qs, price + 0.0005},
            {u"low"_qs, price - 0.0005},
            {u"close"_qs, price + 0.0001},
            {u"volume"_qs, 10}});
    }
    return QJsonDocument(bars).toJson(QJsonDocument::Compact);
}

QByteArray pageTarget(qint64 to)
{
    return "/api/candles?symbol=EURUSD&timeframe=1h&to=" + QByteArray::number(to);
}

} // namespace

class HistoryPagingTest final : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnv>(); }
    void init() { startServer(); }
    void cleanup() { stopServer(); }
    void pageAnswers_data();
    void pageAnswers();

private:
    int pageRequests() const;

    std::unique_ptr<TestEnv> m_env;
};

int HistoryPagingTest::pageRequests() const
{
    int count = 0;
    for (const HttpFixture::Request &request : m_server->requests())
        count += request.target.contains("&to=") ? 1 : 0;
    return count;
}

void HistoryPagingTest::pageAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("candles");    // in the series after the page
    QTest::addColumn<bool>("exhausted"); // asked no more
    QTest::addColumn<QString>("logged"); // the last Chart line

    const QByteArray series = candlesJson(firstTime, 50);
    QTest::newRow("a server that ignores to answers the same candles")
        << 200 << series << 50 << true << u"EURUSD,H1: 50 candles loaded"_qs;
    QTest::newRow("nothing older: the history ends here")
        << 200 << QByteArray("[]") << 50 << true << u"EURUSD,H1: 50 candles loaded"_qs;
    // Still in view, the new first bar is asked for next: nothing older.
    QTest::newRow("older bars with some repeated are merged without the repeats")
        << 200 << candlesJson(firstTime - 20 * hour, 30) << 70 << true
        << u"EURUSD,H1: 20 older candles loaded"_qs;
    QTest::newRow("a failure is asked again later")
        << 500 << QByteArray(R"({"message":"busy"})") << 50 << false
        << u"EURUSD: failed to load older candles: busy"_qs;
}

void HistoryPagingTest::pageAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, page);
    QFETCH(int, candles);
    QFETCH(bool, exhausted);
    QFETCH(QString, logged);
    m_server->answer("/api/candles?symbol=EURUSD&timeframe=1h",
                     HttpFixture::reply(200, candlesJson(firstTime, 50)));
    HttpFixture::Answer answer = HttpFixture::reply(status, page);
    answer.delayMs = 300;
    m_server->answer(pageTarget(firstTime), answer);
    // The page after a merged one: nothing older.
    m_server->answer(pageTarget(firstTime - 20 * hour), HttpFixture::reply(200, "[]"));

    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"1h"_qs, QString());
    QSignalSpy log(&window, &ChartWindow::logMessage);
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 50 bars fill only part of the plot: the first is in view, so the page is asked for at
    // once, with the busy mark at the left edge meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(window.historyPager()->loading(), 5000);
    QCOMPARE(window.chart()->candles().size(), 50);
    QVERIFY(window.historyBusyMark()->isVisible());
    QVERIFY(window.historyBusyMark()->x() < 20);
    QTRY_VERIFY_WITH_TIMEOUT(!window.historyPager()->loading(), 5000);
    QTest::qWait(100); // a further page, if one is asked for
    QTRY_VERIFY_WITH_TIMEOUT(!window.historyPager()->loading(), 5000);
    QVERIFY(!window.historyBusyMark()->isVisible());

    const QList<Candle> &series = window.chart()->candles();
    QCOMPARE(series.size(), candles);
    for (qsizetype i = 1; i < series.size(); ++i)
        QCOMPARE(series.at(i).time - series.at(i - 1).time, hour);
    QCOMPARE(series.last().time, firstTime + 49 * hour);
    QCOMPARE(window.chart()->rightIndex(), double(series.size() - 1));
    QCOMPARE(log.last().at(1).toString(), logged);

    // The view changing with the first bar in it asks again, unless the paging has ended.
    QCOMPARE(window.historyPager()->exhausted(), exhausted);
    const int asked = pageRequests();
    window.chart()->zoomIn();
    QTRY_VERIFY_WITH_TIMEOUT(!window.historyPager()->loading(), 5000);
    QCOMPARE(pageRequests(), exhausted ? asked : asked + 1);
}

QTEST_MAIN(HistoryPagingTest)
#include "test_historypaging.moc"
