// The feed reader: what it makes of a frame, good or bad; that its reports come back in the
// order of the connection's events, from its own thread, each with the attempt it belongs to.

#include "net/feedreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

class FeedReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void pricesAreCheckedAcrossFrames();
    void framesComeBackInOrderFromItsThread();
    void reportsCarryTheirAttempt();
    void goesWithFramesQueued();
};

void FeedReaderTest::parse_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("quotes"); // as read for the panes
    QTest::newRow("prices") << QByteArray(R"({"type":"price_update","data":{"EURUSD":)"
                                          R"({"bid":1.1,"ask":1.1002},"GBPUSD":)"
                                          R"({"bid":1.3,"ask":1.3003}}})")
                            << u"price_update"_qs << QStringList{u"EURUSD"_qs, u"GBPUSD"_qs}
                            << QStringList{}
                            << QStringList{u"EURUSD 1.1 1.1002"_qs, u"GBPUSD 1.3 1.3003"_qs};
    QTest::newRow("an unusable quote")
        << QByteArray(R"({"type":"price_update","data":{"EURUSD":)"
                      R"({"bid":1.1,"ask":1.1002},"BAD":)"
                      R"({"bid":-1,"ask":2}}})")
        << u"price_update"_qs << QStringList{u"EURUSD"_qs} << QStringList{u"BAD"_qs}
        << QStringList{u"EURUSD 1.1 1.1002"_qs};
    QTest::newRow("numeric strings")
        << QByteArray(R"({"type":"price_update","data":{"EURUSD":{"bid":"1.1","ask":"1.2"}}})")
        << u"price_update"_qs << QStringList{u"EURUSD"_qs} << QStringList{}
        << QStringList{u"EURUSD 1.1 1.2"_qs};
    QTest::newRow("prices not an object")
        << QByteArray(R"({"type":"price_update","data":[1,2]})") << u"price_update"_qs
        << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("not JSON") << QByteArray("{\"type\":\"price_upd") << QString() << QStringList{}
                              << QStringList{} << QStringList{};
    QTest::newRow("an array") << QByteArray("[1,2,3]") << QString() << QStringList{}
                              << QStringList{} << QStringList{};
    QTest::newRow("other type") << QByteArray(R"({"type":"pong"})") << u"pong"_qs << QStringList{}
                                << QStringList{} << QStringList{};
}

void FeedReaderTest::parse()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, type);
    QFETCH(QStringList, usable);
    QFETCH(QStringList, ignored);
    const FeedReader::Message read = FeedReader::parse(frame, 7);
    QCOMPARE(read.tag, quint64(7));
    QCOMPARE(read.type, type);
    QStringList usableSymbols;
    for (const PriceQuote &quote : read.quotes)
        usableSymbols.append(quote.symbol);
    QCOMPARE(usableSymbols, usable);
    QStringList ignoredSymbols;
    for (const PriceSanity::IgnoredQuote &quote : read.ignored)
        ignoredSymbols.append(quote.symbol);
    QCOMPARE(ignoredSymbols, ignored);
    QFETCH(QStringList, quotes);
    QStringList readQuotes;
    for (const PriceQuote &quote : read.quotes)
        readQuotes << u"%1 %2 %3"_qs.arg(quote.symbol).arg(quote.bid).arg(quote.ask);
    QCOMPARE(readQuotes, quotes);
}

namespace {

// A feed server on loopback; the test drives what it sends.
class Server final : public QObject
{
public:
    Server()
    {
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = m_server.nextPendingConnection()) {
                client->setParent(this);
                m_clients << client;
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(u"ws://127.0.0.1:%1/"_qs.arg(m_server.serverPort())); }
    QList<QWebSocket *> clients() const { return m_clients; }

private:
    QWebSocketServer m_server{u"fixture"_qs, QWebSocketServer::NonSecureMode};
    QList<QWebSocket *> m_clients;
};

// Everything a reader reported, in order, and on which thread.
struct Reports
{
    explicit Reports(FeedReader *reader, QObject *context)
    {
        QObject::connect(reader, &FeedReader::connected, context,
                         [this](quint64 attempt) { add(u"connected %1"_qs.arg(attempt)); });
        QObject::connect(reader, &FeedReader::disconnected, context,
                         [this](quint64 attempt, int code) {
                             add(u"disconnected %1 %2"_qs.arg(attempt).arg(code));
                         });
        QObject::connect(reader, &FeedReader::messageRead, context,
                         [this](const FeedReader::Message &read) {
                             add(u"%1 %2 %3"_qs.arg(read.type).arg(read.tag).arg(read.bytes));
                         });
    }
    void add(const QString &line)
    {
        lines << line;
        threads << QThread::currentThread();
    }
    QStringList lines;
    QList<QThread *> threads;
};

} // namespace

void FeedReaderTest::pricesAreCheckedAcrossFrames()
{
    // The greeting's prices pass the same check as every update, and are the base of the next.
    PriceSanity::LastPrices last;
    const FeedReader::Message hello = FeedReader::parse(
        R"({"type":"hello","symbols":[{"name":"EURUSD"},{"name":"XAUUSD"}],"prices":)"
        R"({"EURUSD":{"bid":1.0842,"ask":1.0843},"XAUUSD":{"bid":1e308,"ask":1e308}}})",
        1, &last);
    QCOMPARE(hello.type, u"hello"_qs);
    QCOMPARE(hello.hello.prices.size(), 1);
    QCOMPARE(hello.hello.prices.first().symbol, u"EURUSD"_qs);
    QCOMPARE(hello.hello.symbols.size(), 2);
    QCOMPARE(hello.ignored.size(), 1);
    QCOMPARE(hello.ignored.first().symbol, u"XAUUSD"_qs);

    const FeedReader::Message leap =
        FeedReader::parse(R"({"type":"price_update","data":{"EURUSD":{"bid":9.9e8,"ask":9.9e8},)"
                          R"("XAUUSD":{"bid":2031.45,"ask":2031.75}}})",
                          2, &last);
    QCOMPARE(leap.quotes.size(), 1);
    QCOMPARE(leap.quotes.first().symbol, u"XAUUSD"_qs);
    QCOMPARE(leap.ignored.size(), 1);
    QCOMPARE(leap.ignored.first().symbol, u"EURUSD"_qs);

    // A greeting whose prices are all usable is handed on as it came.
    const QByteArray clean = R"({"type":"hello","symbols":[],"prices":{"EURUSD":)"
                             R"({"bid":1.0844,"ask":1.0845}}})";
    const FeedReader::Message greeted = FeedReader::parse(clean, 3, &last);
    QCOMPARE(greeted.message, QJsonDocument::fromJson(clean).object());
    QCOMPARE(greeted.hello.prices.size(), 1);
    QVERIFY(greeted.ignored.isEmpty());
}

void FeedReaderTest::framesComeBackInOrderFromItsThread()
{
    Server server;
    FeedReader reader(qint64{1024} * 1024);
    Reports reports(&reader, this);
    reader.open(server.url(), 5);
    QTRY_COMPARE(reports.lines, QStringList{u"connected 5"_qs});

    QStringList expected{u"connected 5"_qs};
    for (int i = 0; i < 300; ++i) {
        const QString frame = u"{\"type\":\"t%1\"}"_qs.arg(i);
        server.clients().constFirst()->sendTextMessage(frame);
        expected << u"t%1 5 %2"_qs.arg(i).arg(frame.size());
    }
    server.clients().constFirst()->close(QWebSocketProtocol::CloseCodeTooMuchData);
    expected << u"disconnected 5 %1"_qs.arg(int(QWebSocketProtocol::CloseCodeTooMuchData));
    QTRY_COMPARE_WITH_TIMEOUT(reports.lines.size(), expected.size(), 30000);
    QCOMPARE(reports.lines, expected);
    QVERIFY(std::all_of(reports.threads.cbegin(), reports.threads.cend(),
                        [this](QThread *thread) { return thread == this->thread(); }));
}

void FeedReaderTest::reportsCarryTheirAttempt()
{
    // A new attempt drops the old connection; what that one still reports carries its own
    // number, and an attempt that never got anywhere still reports its end.
    Server server;
    FeedReader reader(qint64{1024} * 1024);
    Reports reports(&reader, this);
    reader.open(server.url(), 1);
    QTRY_COMPARE(reports.lines.size(), 1);
    reader.open(server.url(), 2);
    QTRY_COMPARE(server.clients().size(), 2);
    QTRY_VERIFY(reports.lines.contains(u"connected 2"_qs));
    server.clients().constLast()->sendTextMessage(u"{\"type\":\"pong\"}"_qs);
    QTRY_VERIFY(reports.lines.contains(u"pong 2 15"_qs));
    QCOMPARE(reports.lines.filter(QRegularExpression(u"^\\w+ 1( |$)"_qs)),
             (QStringList{u"connected 1"_qs, u"disconnected 1 1000"_qs}));
    reader.abort();
    QTRY_VERIFY(reports.lines.constLast().startsWith(u"disconnected 2"_qs));

    reports.lines.clear();
    reader.abortAttempt();
    QTRY_COMPARE(reports.lines, QStringList{u"disconnected 2 1000"_qs});
}

void FeedReaderTest::goesWithFramesQueued()
{
    // Frames still being read when the reader goes are dropped, without a late delivery.
    Server server;
    int delivered = 0;
    int deliveredBeforeItWent = 0;
    {
        FeedReader reader(qint64{16} * 1024 * 1024);
        connect(&reader, &FeedReader::messageRead, this, [&delivered] { ++delivered; });
        bool up = false;
        connect(&reader, &FeedReader::connected, this, [&up] { up = true; });
        reader.open(server.url(), 1);
        QTRY_VERIFY(up);
        QByteArray big = "{\"type\":\"price_update\",\"data\":{";
        for (int i = 0; i < 2000; ++i)
            big += "\"S" + QByteArray::number(i) + "\":{\"bid\":1.1,\"ask\":1.2},";
        big += "\"Z\":{\"bid\":1.1,\"ask\":1.2}}}";
        for (int i = 0; i < 50; ++i)
            server.clients().constFirst()->sendTextMessage(QString::fromUtf8(big));
        QTRY_VERIFY(delivered > 0);
        deliveredBeforeItWent = delivered;
    }
    QTest::qWait(50);
    QCOMPARE(delivered, deliveredBeforeItWent);
}

QTEST_GUILESS_MAIN(FeedReaderTest)
#include "test_feedreader.moc"
