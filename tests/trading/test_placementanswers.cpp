// What a success answer to a placement must carry before the terminal says "executed": the
// placed trade's id. Answers no real server gives, from the HTTP fixture, for the one-click and
// the expert order.

#include "httpfixturetest.h"
#include "testenv.h"
#include "trading/tradecommands.h"

#include <QTest>

class TestPlacementAnswers : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void successNamesTheTrade_data();
    void successNamesTheTrade();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestPlacementAnswers::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    startServer();
}

void TestPlacementAnswers::cleanupTestCase()
{
    stopServer();
}

void TestPlacementAnswers::successNamesTheTrade_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("executed");

    QTest::newRow("the placed trade")
        << 201 << QByteArray(R"({"id":"t1","status":"OPEN"})") << true;
    QTest::newRow("an id alone") << 200 << QByteArray(R"({"id":"t1"})") << true;
    QTest::newRow("empty object") << 200 << QByteArray("{}") << false;
    QTest::newRow("a message only") << 200 << QByteArray(R"({"message":"ok"})") << false;
    QTest::newRow("empty id") << 201 << QByteArray(R"({"id":"","status":"OPEN"})") << false;
    QTest::newRow("id not a string") << 201 << QByteArray(R"({"id":42})") << false;
    QTest::newRow("id inside another object")
        << 200 << QByteArray(R"({"trade":{"id":"t1"}})") << false;
    QTest::newRow("not JSON") << 200 << QByteArray("OK") << false;
}

void TestPlacementAnswers::successNamesTheTrade()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, executed);
    m_server->answer("/api/trades/place", HttpFixture::reply(status, body));
    TradeCommands commands(m_api.get());
    commands.setAlgoTrading(true);
    QStringList lines;
    connect(&commands, &TradeCommands::journalLine, this,
            [&lines](const QString &, const QString &message) { lines << message; });
    connect(&commands, &TradeCommands::expertsLine, this,
            [&lines](const QString &, const QString &message) { lines << message; });
    QList<SoundKind> sounds;
    connect(&commands, &TradeCommands::soundDue, this,
            [&sounds](SoundKind kind) { sounds << kind; });
    QList<bool> answers;
    QStringList ids;
    const qsizetype sent = m_server->requests().size();

    commands.placeQuickOrder(u"A1"_qs, u"EURUSD"_qs, u"BUY"_qs, 0.1);
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 1, 10000);
    const QJsonObject order{{u"symbol"_qs, u"EURUSD"_qs},
                            {u"type"_qs, u"SELL"_qs},
                            {u"orderKind"_qs, u"MARKET"_qs},
                            {u"lotSize"_qs, 0.2}};
    commands.placeExpertOrder(order, u"A1"_qs, RiskCalculator(), nullptr,
                              [&answers, &ids](bool accepted, const QString &tradeId) {
                                  answers << accepted;
                                  ids << tradeId;
                              });
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 2, 10000);

    const QString unknown = u"Order state unknown — check the Trade tab"_qs;
    const QStringList expected =
        executed
            ? QStringList{u"One-click BUY EURUSD executed"_qs, u"SELL 0.20 EURUSD executed"_qs}
            : QStringList{u"One-click order failed: "_qs + unknown, u"Order failed: "_qs + unknown};
    QCOMPARE(lines, expected);
    QCOMPARE(answers, QList<bool>{executed});
    // The expert learns the id of the position it opened.
    QCOMPARE(ids, QStringList{executed ? u"t1"_qs : QString()});
    const SoundKind sound = executed ? SoundOpen : SoundError;
    QCOMPARE(sounds, (QList<SoundKind>{sound, sound}));
    QCOMPARE(m_server->requests().size(), sent + 2);
}

QTEST_GUILESS_MAIN(TestPlacementAnswers)
#include "test_placementanswers.moc"
