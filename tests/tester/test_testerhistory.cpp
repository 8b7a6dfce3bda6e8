/*
 * Runs TesterHistory against a local HTTP fixture with scripted candle answers, and checks how
 * many requests it makes as well as which bars come back. page() builds the bodies, timeOf() the
 * times and target() the request paths from one shared bar index, so expected bars and served bars
 * stay in step. A test starts the fixture, puts its address into the settings store and scripts an
 * answer before the load that asks for it. The run test feeds the same history to TesterRunner,
 * and the failure rows pin the wording of errors.
 */
#include "tester/testerhistory.h"
#include "tester/testerrunner.h"

#include "base/settingsstore.h"
#include "net/apiclient.h"

#include "expertscripts.h"
#include "httpfixture.h"
#include "testenv.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// The history of tests: paged back with `to` where the server serves it, one answer where it
// does not, and kept for the session.
namespace {

constexpr qint64 barMs = 900000;
// Index 2500 would start here, so the last bar served, 2499, starts 900000 ms earlier.
constexpr qint64 newest = 1767571200000 + 5000 * barMs;

// Bars [first, last) of a made-up series, the bar of index i starting at newest - (n - i) ms.
QByteArray page(qint64 fromIndex, qint64 toIndex)
{
    QJsonArray out;
    for (qint64 i = fromIndex; i < toIndex; ++i) {
        // The price depends on the index alone, so a bar has the same values whichever page
        // carries it: bar 1500 opens at 1.115.
        const double p = 1.1 + i * 1e-5;
        out.append(QJsonObject{{QStringLiteral("timestamp"),
                                QDateTime::fromMSecsSinceEpoch(newest - (2500 - i) * barMs, Qt::UTC)
                                    .toString(Qt::ISODateWithMs)},
                               {QStringLiteral("open"), p},
                               {QStringLiteral("high"), p + 1e-4},
                               {QStringLiteral("low"), p - 1e-4},
                               {QStringLiteral("close"), p},
                               {QStringLiteral("volume"), 10}});
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

qint64 timeOf(qint64 index)
{
    // This must stay the same formula as in page(), or the expected times no longer match the bars
    // served.
    return newest - (2500 - index) * barMs;
}

QByteArray target(qint64 to = -1)
{
    // Answers are registered under this text, so the order of the parameters and the limit are
    // part of what the tests expect of a request.
    QByteArray t = "/api/candles?symbol=EURUSD&timeframe=15m&limit=1000";
    // The default of -1 leaves `to` out, which is the request for the newest page.
    if (to >= 0)
        t += "&to=" + QByteArray::number(to);
    return t;
}

} // namespace

class TestTesterHistory : public QObject
{
    Q_OBJECT

private:
    TestEnv m_env;

    struct Result
    {
        QList<Candle> bars;
        QString error;
    };

    static Result load(TesterHistory &history, const TesterPeriod &period)
    {
        Result result;
        bool done = false;
        QObject context;
        history.load(QStringLiteral("EURUSD"), QStringLiteral("15m"), period, &context,
                     [&](const QList<Candle> &bars, const QString &error) {
                         result = {bars, error};
                         done = true;
                     });
        // qWaitFor checks the condition before it waits, so this works whether the callback runs
        // inside load() or later from the event loop.
        if (!QTest::qWaitFor([&done] { return done; }, 10000))
            result.error = QStringLiteral("no answer");
        return result;
    }

    static TesterPeriod last(qint64 bars)
    {
        TesterPeriod p;
        p.bars = bars;
        return p;
    }

private slots:
    void pagesBackWithToAndKeepsTheBars()
    {
        HttpFixture server;
        QVERIFY(server.listen());
        // The settings store is shared by the tests, so each one has to point it at its own
        // fixture.
        SettingsStore::instance().setServerUrl(server.baseUrl());
        // Bars 0 .. 2499, served a thousand at a time, newest first; the last is forming.
        server.answer(target(), HttpFixture::reply(200, page(1500, 2500)));
        // `to` is the start of the oldest bar held so far, and the next page ends just before it:
        // after 1500 .. 2499 comes 500 .. 1499.
        server.answer(target(timeOf(1500)), HttpFixture::reply(200, page(500, 1500)));
        server.answer(target(timeOf(500)), HttpFixture::reply(200, page(0, 500)));
        ApiClient api;
        TesterHistory history(&api);

        // The first page gives 999 finished bars (1500 .. 2498), too few for 1800, so a second
        // page brings 1000 more. Of these 1999 the newest 1800 are returned, which start at 2498 -
        // 1800 + 1 = 699.
        const Result r = load(history, last(1800));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.bars.size(), 1800);
        QCOMPARE(r.bars.last().time, timeOf(2498)); // the forming bar is left out
        QCOMPARE(r.bars.first().time, timeOf(699));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(!history.serverIgnoresTo());

        // A date range within what is kept costs no request; one before it pages further.
        TesterPeriod range;
        range.kind = TesterPeriod::Kind::DateRange;
        range.fromMs = timeOf(600);
        range.toMs = timeOf(610);
        // The end of a range is exclusive: 600 .. 609 makes 10 bars, and they lie within the kept
        // 500 .. 2498, so the request count stays at 2.
        QCOMPARE(load(history, range).bars.size(), 10);
        QCOMPARE(server.requests().size(), 2);
        // Asking for more than exists ends quietly with what there is. The third request brings
        // bars 0 .. 499, no fourth follows, and 2500 bars less the forming one leave 2499.
        const Result all = load(history, last(100000));
        QCOMPARE(all.bars.size(), 2499);
        QCOMPARE(server.requests().size(), 3);
    }

    void aServerThatIgnoresToGivesOneAnswer()
    {
        HttpFixture server;
        QVERIFY(server.listen());
        SettingsStore::instance().setServerUrl(server.baseUrl());
        server.answer(target(), HttpFixture::reply(200, page(1500, 2500)));
        // The same page comes back although `to` asks for older bars; that repetition is what the
        // history has to notice instead of paging on or storing the bars twice.
        server.answer(target(timeOf(1500)), HttpFixture::reply(200, page(1500, 2500)));
        ApiClient api;
        TesterHistory history(&api);
        const Result r = load(history, last(5000));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // 1000 bars less the forming one. Getting fewer than the 5000 asked for is not an error.
        QCOMPARE(r.bars.size(), 999);
        QVERIFY(history.serverIgnoresTo());
        QCOMPARE(server.requests().size(), 2);
    }

    // A run takes its bars through the history; stopped while they load, it ends at once.
    void aRunLoadsItsBarsAndStopsWhileLoading()
    {
        HttpFixture server;
        QVERIFY(server.listen());
        SettingsStore::instance().setServerUrl(server.baseUrl());
        server.answer(target(), HttpFixture::reply(200, page(1500, 2500)));
        ApiClient api;
        TesterHistory history(&api);
        ExpertScripts scripts;
        TesterSettings settings;
        settings.expertPath = scripts.write(u"Buy.js"_qs, u"function OnTick() { if "
                                                          "(Positions.count() === 0) "
                                                          "Trade.buy(0.1); }"_qs);
        settings.symbol = u"EURUSD"_qs;
        settings.timeframe = u"15m"_qs;
        settings.period = last(500);

        TesterRunner runner;
        QSignalSpy finished(&runner, &TesterRunner::finished);
        runner.start(settings, &history);
        QVERIFY(finished.wait(30000));
        const auto report = finished.first().at(0).value<TesterReport>();
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.barsDone, 500);
        // The 500 finished bars end at 2498, so the first is 2498 - 500 + 1 = 1999.
        QCOMPARE(report.firstBarTime, timeOf(1999));

        HttpFixture::Answer silent;
        // The request for 1h stays without an answer, which holds the runner in its loading phase
        // until stop() is called.
        silent.silent = true;
        server.answer("/api/candles?symbol=EURUSD&timeframe=1h&limit=1000", silent);
        settings.timeframe = u"1h"_qs;
        // The first run's signal is removed so that the count below belongs to the second run.
        finished.clear();
        runner.start(settings, &history);
        QTest::qWait(100);
        QVERIFY(runner.isRunning());
        runner.stop();
        // No event loop runs between stop() and this check, so finished has to be emitted from
        // within stop() itself.
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().at(1).toBool());
        QVERIFY(!runner.isRunning());
    }

    void failuresAreMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // Valid JSON with status 200, but an object where an array is needed: success at the HTTP
        // level is not enough.
        QTest::newRow("not a list")
            << 200 << QByteArray("{}")
            << "EURUSD: failed to load candles: the answer is not a list of candles";
        // The text after the prefix is taken from the "message" field of the body.
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"message":"Boom"})") << "EURUSD: failed to load candles: Boom";
    }
    void failuresAreMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        HttpFixture server;
        QVERIFY(server.listen());
        SettingsStore::instance().setServerUrl(server.baseUrl());
        server.answer(target(), HttpFixture::reply(status, body));
        ApiClient api;
        TesterHistory history(&api);
        const Result r = load(history, last(10));
        QCOMPARE(r.error, error);
        QVERIFY(r.bars.isEmpty());
    }
};

// Nothing here opens a window, so a core application with its event loop is enough. The moc
// include has to follow because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTesterHistory)
#include "test_testerhistory.moc"
