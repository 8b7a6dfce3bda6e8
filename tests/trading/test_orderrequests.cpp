#include "trading/orderrequests.h"

#include "testenv.h"

#include <QJsonDocument>
#include <QTest>

using namespace OrderRequests;

namespace {

// Compares member by member so that a failure names the member that is missing, extra or
// different.
void compareBodies(const QJsonObject &actual, const QJsonObject &expected)
{
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(u"missing member " + it.key()));
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(u"member " + it.key() + u" is " +
                            QString::fromUtf8(
                                QJsonDocument(QJsonObject{{it.key(), actual.value(it.key())}})
                                    .toJson(QJsonDocument::Compact))));
    }
    for (auto it = actual.constBegin(); it != actual.constEnd(); ++it)
        QVERIFY2(expected.contains(it.key()), qPrintable(u"unexpected member " + it.key()));
}

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestOrderRequests final : public QObject
{
    Q_OBJECT

private slots:
    void placementBodies_data();
    void placementBodies();
    void triggerPriceCheck_data();
    void triggerPriceCheck();
    void quickTrade();
    void fieldNumbers_data();
    void fieldNumbers();
    void modificationBodies_data();
    void modificationBodies();
    void levelBodies_data();
    void levelBodies();
    void stateUnknown_data();
    void stateUnknown();
};

void TestOrderRequests::placementBodies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("pendingPrice");
    QTest::addColumn<double>("stopLoss");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QJsonObject>("expected");

    const auto market = static_cast<int>(Kind::Market);
    const auto limit = static_cast<int>(Kind::Limit);
    const auto stop = static_cast<int>(Kind::Stop);
    QTest::newRow("market buy, nothing optional")
        << market << "BUY" << 0.0 << 0.0 << 0.0 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"BUY"})");
    QTest::newRow("market sell keeps no trigger price")
        << market << "SELL" << 1.2 << 0.0 << 0.0 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"SELL"})");
    QTest::newRow("market buy with stops and comment")
        << market << "BUY" << 0.0 << 1.05 << 1.2 << "  hedge  "
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"BUY",
                    "stopLoss":1.05,"takeProfit":1.2,"comment":"hedge"})");
    QTest::newRow("negative stops are left out")
        << market << "BUY" << 0.0 << -1.0 << -2.0 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"BUY"})");
    QTest::newRow("comment of spaces is left out")
        << market << "SELL" << 0.0 << 0.0 << 0.0 << "   "
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"SELL"})");
    QTest::newRow("sell limit has a trigger price and no type")
        << limit << "SELL" << 1.125 << 0.0 << 0.0 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"SELL_LIMIT","pendingPrice":1.125})");
    QTest::newRow("buy limit with take profit")
        << limit << "BUY" << 1.0 << 0.0 << 1.1 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"BUY_LIMIT","pendingPrice":1.0,"takeProfit":1.1})");
    QTest::newRow("buy stop")
        << stop << "BUY" << 1.3 << 1.25 << 0.0 << "x"
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"BUY_STOP","pendingPrice":1.3,"stopLoss":1.25,"comment":"x"})");
    QTest::newRow("sell stop")
        << stop << "SELL" << 0.9 << 0.0 << 0.0 << ""
        << json(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"SELL_STOP","pendingPrice":0.9})");
}

void TestOrderRequests::placementBodies()
{
    QFETCH(int, kind);
    QFETCH(QString, side);
    QFETCH(double, pendingPrice);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    QFETCH(QString, comment);
    QFETCH(QJsonObject, expected);

    Placement placement;
    placement.accountId = QStringLiteral("acc-1");
    placement.symbol = QStringLiteral("EURUSD");
    placement.side = side;
    placement.lotSize = 0.01;
    placement.kind = static_cast<Kind>(kind);
    placement.pendingPrice = pendingPrice;
    placement.stopLoss = stopLoss;
    placement.takeProfit = takeProfit;
    placement.comment = comment;
    QVERIFY(placementError(placement).isEmpty());
    compareBodies(placementBody(placement), expected);
}

void TestOrderRequests::triggerPriceCheck_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("pendingPrice");
    QTest::addColumn<bool>("refused");

    QTest::newRow("market ignores the trigger") << static_cast<int>(Kind::Market) << 0.0 << false;
    QTest::newRow("limit at 0") << static_cast<int>(Kind::Limit) << 0.0 << true;
    QTest::newRow("stop at 0") << static_cast<int>(Kind::Stop) << 0.0 << true;
    QTest::newRow("stop negative") << static_cast<int>(Kind::Stop) << -1.5 << true;
    QTest::newRow("limit not a number") << static_cast<int>(Kind::Limit) << qQNaN() << true;
    QTest::newRow("stop just above 0") << static_cast<int>(Kind::Stop) << 1e-8 << false;
}

void TestOrderRequests::triggerPriceCheck()
{
    QFETCH(int, kind);
    QFETCH(double, pendingPrice);
    QFETCH(bool, refused);

    Placement placement;
    placement.side = QStringLiteral("BUY");
    placement.kind = static_cast<Kind>(kind);
    placement.pendingPrice = pendingPrice;
    QCOMPARE(placementError(placement),
             refused ? QStringLiteral("Please enter a valid trigger price.") : QString());
}

void TestOrderRequests::quickTrade()
{
    compareBodies(
        quickTradeBody(QStringLiteral("acc-9"), QStringLiteral("XAUUSD"), QStringLiteral("SELL"),
                       0.5),
        json(
            R"({"symbol":"XAUUSD","type":"SELL","orderKind":"MARKET","lotSize":0.5,"accountId":"acc-9"})"));
}

void TestOrderRequests::fieldNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");

    QTest::newRow("initial text") << "0.00" << 0.0;
    QTest::newRow("padded") << "  1.23456 " << 1.23456;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("decimal comma") << "1,5" << 0.0;
    QTest::newRow("infinity") << "inf" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("trailing point") << "2." << 2.0;
}

void TestOrderRequests::fieldNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(fieldNumber(text), number);
}

void TestOrderRequests::modificationBodies_data()
{
    QTest::addColumn<QString>("stopLoss");
    QTest::addColumn<QString>("takeProfit");
    QTest::addColumn<QString>("pendingPrice");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("all empty still a body") << ""
                                            << ""
                                            << "" << false << QJsonObject();
    QTest::newRow("blank counts as empty") << "   "
                                           << ""
                                           << "" << false << QJsonObject();
    QTest::newRow("stop loss only") << "1.10000"
                                    << ""
                                    << "" << false << json(R"({"stopLoss":1.1})");
    QTest::newRow("zero is sent") << ""
                                  << "0"
                                  << "" << false << json(R"({"takeProfit":0})");
    QTest::newRow("position never sends a trigger")
        << "1.1"
        << "1.3"
        << "1.2" << false << json(R"({"stopLoss":1.1,"takeProfit":1.3})");
    QTest::newRow("pending sends its trigger")
        << ""
        << ""
        << " 1.2 " << true << json(R"({"pendingPrice":1.2})");
    QTest::newRow("pending with everything")
        << "1.1"
        << "1.3"
        << "1.2" << true << json(R"({"stopLoss":1.1,"takeProfit":1.3,"pendingPrice":1.2})");
}

void TestOrderRequests::modificationBodies()
{
    QFETCH(QString, stopLoss);
    QFETCH(QString, takeProfit);
    QFETCH(QString, pendingPrice);
    QFETCH(bool, pending);
    QFETCH(QJsonObject, expected);
    compareBodies(modificationBody(stopLoss, takeProfit, pendingPrice, pending), expected);
}

void TestOrderRequests::levelBodies_data()
{
    QTest::addColumn<QJsonObject>("trade");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("price");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject bare = json(R"({"id":"t1","status":"OPEN","stopLoss":0})");
    const QJsonObject withStops =
        json(R"({"id":"t1","status":"OPEN","stopLoss":"1.05","takeProfit":1.3})");
    const QJsonObject pending =
        json(R"({"id":"t2","status":"PENDING","pendingPrice":1.2,"stopLoss":1.1,"takeProfit":0})");

    QTest::newRow("take profit without stop loss")
        << bare << "TP" << 1.25 << json(R"({"takeProfit":1.25})");
    QTest::newRow("stop loss keeps take profit")
        << withStops << "SL" << 1.07 << json(R"({"stopLoss":1.07,"takeProfit":1.3})");
    QTest::newRow("pending entry moved")
        << pending << "PRICE" << 1.22 << json(R"({"pendingPrice":1.22,"stopLoss":1.1})");
    QTest::newRow("pending stop moved keeps trigger")
        << pending << "SL" << 1.15 << json(R"({"pendingPrice":1.2,"stopLoss":1.15})");
}

void TestOrderRequests::levelBodies()
{
    QFETCH(QJsonObject, trade);
    QFETCH(QString, kind);
    QFETCH(double, price);
    QFETCH(QJsonObject, expected);
    compareBodies(levelModificationBody(TradeRecord::read(trade), kind, price), expected);
}

void TestOrderRequests::stateUnknown_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("unknown");

    QTest::newRow("transfer time-out")
        << static_cast<int>(QNetworkReply::OperationCanceledError) << 0 << true;
    QTest::newRow("socket time-out") << static_cast<int>(QNetworkReply::TimeoutError) << 0 << true;
    QTest::newRow("connection dropped")
        << static_cast<int>(QNetworkReply::RemoteHostClosedError) << 0 << true;
    QTest::newRow("network went away")
        << static_cast<int>(QNetworkReply::TemporaryNetworkFailureError) << 0 << true;
    QTest::newRow("garbled answer")
        << static_cast<int>(QNetworkReply::ProtocolFailure) << 0 << true;
    QTest::newRow("dropped after a success status")
        << static_cast<int>(QNetworkReply::RemoteHostClosedError) << 200 << true;
    QTest::newRow("connection refused")
        << static_cast<int>(QNetworkReply::ConnectionRefusedError) << 0 << false;
    QTest::newRow("host not found")
        << static_cast<int>(QNetworkReply::HostNotFoundError) << 0 << false;
    QTest::newRow("handshake failed")
        << static_cast<int>(QNetworkReply::SslHandshakeFailedError) << 0 << false;
    QTest::newRow("refused by the server")
        << static_cast<int>(QNetworkReply::ContentOperationNotPermittedError) << 403 << false;
    QTest::newRow("server error") << static_cast<int>(QNetworkReply::InternalServerError) << 500
                                  << false;
    QTest::newRow("dropped after an error status")
        << static_cast<int>(QNetworkReply::RemoteHostClosedError) << 502 << false;
}

void TestOrderRequests::stateUnknown()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(bool, unknown);
    QCOMPARE(isStateUnknown(static_cast<QNetworkReply::NetworkError>(error), status), unknown);
    QCOMPARE(stateUnknownText(), QStringLiteral("Order state unknown — check the Trade tab"));
}

int main(int argc, char **argv)
{
    TestEnv env;
    QCoreApplication app(argc, argv);
    TestOrderRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_orderrequests.moc"
