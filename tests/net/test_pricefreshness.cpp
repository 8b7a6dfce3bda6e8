#include "net/pricefreshness.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using State = PriceFreshness::State;
using Stale = PriceFreshness::Stale;

namespace {

QJsonObject prices(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString stateName(State state)
{
    switch (state) {
    case State::Disconnected:
        return QStringLiteral("Disconnected");
    case State::Reconnecting:
        return QStringLiteral("Reconnecting");
    case State::Waiting:
        return QStringLiteral("Waiting");
    case State::Live:
        return QStringLiteral("Live");
    case State::Silent:
        return QStringLiteral("Silent");
    }
    return QString();
}

// Local times of the test's wall clock: 14:00:00 plus the monotonic milliseconds.
const QDateTime wallStart(QDate(2026, 12, 18), QTime(14, 0, 0));

} // namespace

class TestPriceFreshness final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_now = 0;
        m_watch = std::make_unique<PriceFreshness>();
        m_watch->setClock([this] { return m_now; });
        m_watch->setWallClock([this] { return wallStart.toMSecsSinceEpoch() + m_now; });
    }
    void cleanup() { m_watch.reset(); }

    void schedules_data();
    void schedules();
    void stalePricesBySymbolAndWhileDown();

private:
    qint64 m_now = 0;
    std::unique_ptr<PriceFreshness> m_watch;
};

void TestPriceFreshness::schedules_data()
{
    // A schedule is a list of "ms event" steps: attempt, connect, hello, price, lost N (the retry
    // in N s), stop, and "expect STATE [seconds]" for what the indicator shows then. Between the
    // steps the clock runs in 250 ms steps with the once-a-second check, as the timer has it;
    // states lists every state reported in order, so a flicker between two shows up.
    QTest::addColumn<QStringList>("schedule");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("prices flow: live throughout")
        << QStringList{"0 attempt",
                       "100 connect",
                       "150 hello",
                       "1000 price",
                       "2000 price",
                       "3000 price",
                       "4000 price",
                       "5000 expect Live",
                       "9000 price",
                       "18999 expect Live",
                       "19000 expect Silent 10"}
        << QStringList{"Disconnected", "Waiting", "Live", "Silent"};
    // The simulator paused: pongs keep coming (they never reach here), prices do not. Amber
    // from the tenth second on and steady, however long, until the next price.
    QTest::newRow("prices paused, link alive: steady silence")
        << QStringList{"0 attempt",
                       "0 connect",
                       "0 hello",
                       "1000 price",
                       "10999 expect Live",
                       "11000 expect Silent 10",
                       "13500 expect Silent 12",
                       "91000 expect Silent 90",
                       "91500 price",
                       "91500 expect Live"}
        << QStringList{"Disconnected", "Waiting", "Live", "Silent", "Live"};
    QTest::newRow("a loss counts down, the new connection is live with its first price")
        << QStringList{"0 attempt",
                       "0 connect",
                       "0 hello",
                       "2000 lost 4",
                       "2000 expect Reconnecting 4",
                       "3000 expect Reconnecting 3",
                       "5500 expect Reconnecting 1",
                       "6000 expect Disconnected",
                       "6000 attempt",
                       "6200 connect",
                       "6200 expect Waiting 6",
                       "6300 price",
                       "6300 expect Live"}
        << QStringList{"Disconnected", "Waiting", "Live", "Reconnecting",
                       "Disconnected", "Waiting", "Live"};
    QTest::newRow("connected but never priced: waiting, counted from the first attempt")
        << QStringList{"0 attempt",
                       "500 connect",
                       "500 expect Waiting 0",
                       "10000 expect Waiting 10",
                       "10500 hello",
                       "10500 expect Live"}
        << QStringList{"Disconnected", "Waiting", "Live"};
    QTest::newRow("losses in a row keep counting each retry")
        << QStringList{"0 attempt",
                       "0 connect",
                       "0 hello",
                       "1000 lost 1",
                       "1000 expect Reconnecting 1",
                       "2000 attempt",
                       "2100 lost 2",
                       "2100 expect Reconnecting 2",
                       "4100 attempt",
                       "4100 expect Disconnected"}
        << QStringList{"Disconnected", "Waiting",      "Live",        "Reconnecting",
                       "Disconnected", "Reconnecting", "Disconnected"};
    QTest::newRow("stopped: down without a countdown")
        << QStringList{"0 attempt",
                       "0 connect",
                       "0 hello",
                       "1000 stop",
                       "1000 expect Disconnected",
                       "60000 expect Disconnected"}
        << QStringList{"Disconnected", "Waiting", "Live", "Disconnected"};
}

void TestPriceFreshness::schedules()
{
    QFETCH(QStringList, schedule);
    QFETCH(QStringList, states);

    QStringList reported{stateName(m_watch->state())};
    connect(m_watch.get(), &PriceFreshness::stateChanged, this, [this, &reported] {
        if (reported.last() != stateName(m_watch->state()))
            reported.append(stateName(m_watch->state()));
    });
    const QRegularExpression step(QStringLiteral("^(\\d+) (\\w+)(?: (\\w+))?(?: (\\d+))?$"));
    qint64 lastCheck = 0;
    for (const QString &text : std::as_const(schedule)) {
        const QRegularExpressionMatch match = step.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const qint64 at = match.captured(1).toLongLong();
        while (m_now + 250 <= at) {
            m_now += 250;
            if (m_now - lastCheck >= 1000) {
                lastCheck = m_now;
                m_watch->check();
            }
        }
        m_now = at;
        const QString event = match.captured(2);
        if (event == u"attempt") {
            m_watch->onConnecting();
        } else if (event == u"connect") {
            m_watch->onConnected();
        } else if (event == u"hello") {
            m_watch->setSymbols({QStringLiteral("EURUSD")});
        } else if (event == u"price") {
            m_watch->onQuotes(readQuotes(prices(R"({"EURUSD":{"bid":1.1,"ask":1.1001}})")));
        } else if (event == u"lost") {
            m_watch->onDisconnected(match.captured(3).toInt());
        } else if (event == u"stop") {
            m_watch->onStopped();
        } else if (event == u"expect") {
            m_watch->check();
            QCOMPARE(stateName(m_watch->state()), match.captured(3));
            const int seconds = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
            const int shown = m_watch->state() == State::Reconnecting ? m_watch->reconnectSeconds()
                                                                      : m_watch->silentSeconds();
            QVERIFY2(shown == seconds, qPrintable(text + u" shows " + QString::number(shown)));
            QCOMPARE(m_watch->pricesLive(), m_watch->state() == State::Live);
        } else {
            QFAIL(qPrintable(u"unknown step " + text));
        }
    }
    QCOMPARE(reported, states);
}

void TestPriceFreshness::stalePricesBySymbolAndWhileDown()
{
    QSignalSpy spy(m_watch.get(), &PriceFreshness::stalePricesChanged);
    m_watch->onConnecting();
    m_watch->onConnected();
    m_watch->setSymbols({"EURUSD", "USDJPY"});
    QVERIFY(m_watch->pricesLive());
    QVERIFY(m_watch->stalePrices().isEmpty());
    // USDJPY ticks, EURUSD stays where the greeting left it.
    for (int second = 1; second <= 60; ++second) {
        m_now = second * 1000;
        m_watch->onQuotes(readQuotes(prices(R"({"USDJPY":{"bid":150,"ask":150.02}})")));
        if (second < 60)
            m_watch->check();
    }
    QVERIFY(m_watch->stalePrices().isEmpty());
    m_watch->check();
    // Alone it is stale after a minute, with its age; the feed itself is live.
    QCOMPARE(m_watch->stalePrices(),
             (QHash<QString, Stale>{{"EURUSD", Stale{60000, wallStart, false}}}));
    const qsizetype reports = spy.count();
    m_now += 400; // the same whole second: no new report
    m_watch->check();
    QCOMPARE(spy.count(), reports);

    // The feed goes: at once every price is stale, each with the time it last had one.
    m_watch->onDisconnected(1);
    QCOMPARE(spy.count(), reports + 1);
    QCOMPARE(m_watch->stalePrices().value("EURUSD"), (Stale{60400, wallStart, true}));
    QCOMPARE(m_watch->stalePrices().value("USDJPY"), (Stale{400, wallStart.addSecs(60), true}));
    QCOMPARE(m_watch->lastPriceTime(), wallStart.addSecs(60));
    QCOMPARE(m_watch->priceTime("GBPUSD"), QDateTime());
    QCOMPARE(m_watch->priceAgeMs("GBPUSD"), -1);

    // Back on the connection alone nothing is live yet; the first price makes all of it so
    // but the symbol that has not ticked for a minute.
    m_now += 2000;
    m_watch->onConnecting();
    m_watch->onConnected();
    QCOMPARE(m_watch->stalePrices().size(), 2);
    m_watch->onQuotes(readQuotes(prices(R"({"USDJPY":{"bid":150.1,"ask":150.12}})")));
    QCOMPARE(m_watch->stalePrices().keys(), QStringList{"EURUSD"});
    QVERIFY(!m_watch->stalePrices().value("EURUSD").feedDown);
    m_watch->onQuotes(readQuotes(prices(R"({"EURUSD":{"bid":1.1,"ask":1.1001}})")));
    QVERIFY(m_watch->stalePrices().isEmpty());
    using StaleMap = QHash<QString, Stale>;
    QVERIFY(spy.last().first().value<StaleMap>().isEmpty());
}

QTEST_GUILESS_MAIN(TestPriceFreshness)
#include "test_pricefreshness.moc"
