#include "net/outagetracker.h"
#include "net/tradechanges.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The trade list a JSON array reads as.
QList<TradeRecord> array(const QByteArray &text)
{
    return TradeRecord::readAll(QJsonDocument::fromJson(text).array());
}

// Shown before the outage: two positions and two pending orders.
const char openBefore[] = R"([
    {"id":"aaaaaaaa-1","symbol":"EURUSD","type":"BUY","orderKind":"MARKET","status":"OPEN",
     "lotSize":0.1,"stopLoss":1.08,"takeProfit":1.1},
    {"id":"bbbbbbbb-2","symbol":"USDJPY","type":"SELL","orderKind":"MARKET","status":"OPEN",
     "lotSize":0.2,"stopLoss":151.5}])";
const char pendingBefore[] = R"([
    {"id":"pppppppp-3","symbol":"EURUSD","type":"BUY","orderKind":"BUY_LIMIT","status":"PENDING",
     "lotSize":0.05,"pendingPrice":1.07,"stopLoss":1.06},
    {"id":"qqqqqqqq-4","symbol":"XAUUSD","type":"SELL","orderKind":"SELL_STOP","status":"PENDING",
     "lotSize":1,"pendingPrice":2000}])";

} // namespace

class TestTradeChanges final : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void outageReports_data();
    void outageReports();
};

void TestTradeChanges::changes_data()
{
    QTest::addColumn<QByteArray>("openAfter");
    QTest::addColumn<QByteArray>("pendingAfter");
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("summary");

    const QByteArray sameOpen(openBefore);
    const QByteArray samePending(pendingBefore);
    QTest::newRow("nothing changed, new trades not counted")
        << QByteArray(R"([{"id":"aaaaaaaa-1","symbol":"EURUSD","status":"OPEN","stopLoss":"1.08",
                          "takeProfit":1.1},
                         {"id":"bbbbbbbb-2","stopLoss":151.5},
                         {"id":"cccccccc-9","symbol":"GBPUSD","status":"OPEN"}])")
        << samePending << QByteArray("[]") << QStringList() << QString();
    QTest::newRow("position closed by its stop")
        << QByteArray(R"([{"id":"bbbbbbbb-2","stopLoss":151.5}])") << samePending
        << QByteArray(R"([{"id":"aaaaaaaa-1","pnl":-23.4,"closeReason":"SL"}])")
        << QStringList{"Position #aaaaaaaa buy 0.10 EURUSD closed (SL), profit -23.40"}
        << "While disconnected: 1 position closed";
    QTest::newRow("two closed, one filled")
        << QByteArray(R"([{"id":"pppppppp-3","stopLoss":1.06,"status":"OPEN"}])")
        << QByteArray(R"([{"id":"qqqqqqqq-4"}])")
        << QByteArray(R"([{"id":"bbbbbbbb-2","pnl":"1234.5"},
                          {"id":"aaaaaaaa-1","pnl":12,"closeReason":"TP"}])")
        << QStringList{"Position #aaaaaaaa buy 0.10 EURUSD closed (TP), profit 12.00",
                       "Position #bbbbbbbb sell 0.20 USDJPY closed, profit 1,234.50",
                       "Pending order #pppppppp buy limit 0.05 EURUSD filled"}
        << "While disconnected: 2 positions closed, 1 order filled";
    QTest::newRow("closed, not in the history loaded")
        << QByteArray(R"([{"id":"aaaaaaaa-1","stopLoss":1.08,"takeProfit":1.1}])") << samePending
        << QByteArray("[]") << QStringList{"Position #bbbbbbbb sell 0.20 USDJPY closed"}
        << "While disconnected: 1 position closed";
    QTest::newRow("pending orders cancelled")
        << sameOpen << QByteArray("[]")
        << QByteArray(R"([{"id":"pppppppp-3","status":"CANCELLED"}])")
        << QStringList{"Pending order #pppppppp buy limit 0.05 EURUSD cancelled",
                       "Pending order #qqqqqqqq sell stop 1.00 XAUUSD cancelled"}
        << "While disconnected: 2 orders cancelled";
    QTest::newRow("pending order filled and closed again")
        << sameOpen << QByteArray(R"([{"id":"qqqqqqqq-4"}])")
        << QByteArray(R"([{"id":"pppppppp-3","status":"CLOSED","pnl":5,"closeReason":"TP"}])")
        << QStringList{"Pending order #pppppppp buy limit 0.05 EURUSD filled",
                       "Position #pppppppp buy limit 0.05 EURUSD closed (TP), profit 5.00"}
        << "While disconnected: 1 position closed, 1 order filled";
    QTest::newRow("stop moved, target removed, digits of the symbol")
        << QByteArray(R"([{"id":"aaaaaaaa-1","stopLoss":1.085,"takeProfit":0},
                          {"id":"bbbbbbbb-2","stopLoss":151.25}])")
        << QByteArray(R"([{"id":"pppppppp-3","stopLoss":0},{"id":"qqqqqqqq-4","takeProfit":1950}])")
        << QByteArray("[]")
        << QStringList{"Position #aaaaaaaa buy 0.10 EURUSD: stop loss 1.08000 → 1.08500",
                       "Position #aaaaaaaa buy 0.10 EURUSD: take profit 1.10000 → none",
                       "Position #bbbbbbbb sell 0.20 USDJPY: stop loss 151.500 → 151.250",
                       "Pending order #pppppppp buy limit 0.05 EURUSD: stop loss 1.06000 → none",
                       "Pending order #qqqqqqqq sell stop 1.00 XAUUSD: take profit none → 1950.00"}
        << "While disconnected: 5 stops or targets changed";
}

void TestTradeChanges::changes()
{
    QFETCH(QByteArray, openAfter);
    QFETCH(QByteArray, pendingAfter);
    QFETCH(QByteArray, history);
    QFETCH(QStringList, lines);
    QFETCH(QString, summary);

    const TradeChanges::Lists before{array(openBefore), array(pendingBefore)};
    const TradeChanges::Lists after{array(openAfter), array(pendingAfter)};
    const QList<TradeChanges::Change> changes =
        TradeChanges::compare(before, after, array(history));
    const QHash<QString, int> digits{{"EURUSD", 5}, {"USDJPY", 3}, {"XAUUSD", 2}};
    QStringList actual;
    for (const TradeChanges::Change &change : changes)
        actual << TradeChanges::journalLine(change, digits);
    QCOMPARE(actual, lines);
    QCOMPARE(TradeChanges::summary(changes), summary);
}

void TestTradeChanges::outageReports_data()
{
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<QString>("accountAfter");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<int>("changes"); // -1: no report

    QTest::newRow("short blip: no report") << qint64(5000) << "acc-1" << false << -1;
    QTest::newRow("longer than 5 s") << qint64(5001) << "acc-1" << false << 1;
    QTest::newRow("failed retries count from the first loss")
        << qint64(6000) << "acc-1" << true << 1;
    QTest::newRow("another account meanwhile") << qint64(60000) << "acc-2" << false << -1;
}

void TestTradeChanges::outageReports()
{
    QFETCH(qint64, outageMs);
    QFETCH(QString, accountAfter);
    QFETCH(bool, retried);
    QFETCH(int, changes);

    qint64 now = 100;
    OutageTracker tracker;
    tracker.setClock([&now] { return now; });
    const TradeChanges::Lists shown{array(openBefore), array(pendingBefore)};
    const TradeChanges::Lists after{
        array(R"([{"id":"aaaaaaaa-1","stopLoss":1.08,"takeProfit":1.1}])"), array(pendingBefore)};
    tracker.disconnected("acc-1", shown);
    if (retried) {
        now += 3000;
        tracker.disconnected("acc-1", after); // a failed attempt reports the loss again
    } else {
        now += outageMs;
    }
    if (retried)
        now += outageMs - 3000;
    tracker.connected();
    const auto report = tracker.listsLoaded(accountAfter, after, {});
    QCOMPARE(report ? int(report->size()) : -1, changes);
    // Once only.
    QVERIFY(!tracker.listsLoaded(accountAfter, after, {}));
}

QTEST_GUILESS_MAIN(TestTradeChanges)
#include "test_tradechanges.moc"
