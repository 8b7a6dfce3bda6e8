// The feed reader: what it makes of a frame, good or bad, and that frames come back in the
// order they were given, from its own thread.

#include "net/feedreader.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class FeedReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void framesComeBackInOrderFromItsThread();
    void goesWithFramesQueued();
};

void FeedReaderTest::parse_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("ignored");
    QTest::newRow("prices") << QByteArray(R"({"type":"price_update","data":{"EURUSD":)"
                                          R"({"bid":1.1,"ask":1.1002},"GBPUSD":)"
                                          R"({"bid":1.3,"ask":1.3003}}})")
                            << u"price_update"_qs << QStringList{u"EURUSD"_qs, u"GBPUSD"_qs}
                            << QStringList{};
    QTest::newRow("an unusable quote")
        << QByteArray(R"({"type":"price_update","data":{"EURUSD":)"
                      R"({"bid":1.1,"ask":1.1002},"BAD":)"
                      R"({"bid":-1,"ask":2}}})")
        << u"price_update"_qs << QStringList{u"EURUSD"_qs} << QStringList{u"BAD"_qs};
    QTest::newRow("prices not an object") << QByteArray(R"({"type":"price_update","data":[1,2]})")
                                          << u"price_update"_qs << QStringList{} << QStringList{};
    QTest::newRow("not JSON") << QByteArray("{\"type\":\"price_upd") << QString() << QStringList{}
                              << QStringList{};
    QTest::newRow("an array") << QByteArray("[1,2,3]") << QString() << QStringList{}
                              << QStringList{};
    QTest::newRow("other type") << QByteArray(R"({"type":"pong"})") << u"pong"_qs << QStringList{}
                                << QStringList{};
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
    QCOMPARE(read.usablePrices.keys(), usable);
    QStringList ignoredSymbols;
    for (const PriceSanity::IgnoredQuote &quote : read.ignored)
        ignoredSymbols.append(quote.symbol);
    QCOMPARE(ignoredSymbols, ignored);
}

void FeedReaderTest::framesComeBackInOrderFromItsThread()
{
    FeedReader reader;
    QList<quint64> tags;
    QList<QThread *> threads;
    connect(&reader, &FeedReader::messageRead, this,
            [&tags, &threads](const FeedReader::Message &read) {
                tags.append(read.tag);
                threads.append(QThread::currentThread());
            });
    QList<quint64> sent;
    for (quint64 i = 1; i <= 300; ++i) {
        sent.append(i);
        reader.read(R"({"type":"price_update","data":{"EURUSD":{"bid":1.1,"ask":1.2}}})", i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(tags.size(), sent.size(), 30000);
    QCOMPARE(tags, sent);
    QVERIFY(std::all_of(threads.cbegin(), threads.cend(),
                        [this](QThread *thread) { return thread == this->thread(); }));
}

void FeedReaderTest::goesWithFramesQueued()
{
    // Frames still being read when the reader goes are dropped, without a late delivery.
    int delivered = 0;
    {
        FeedReader reader;
        connect(&reader, &FeedReader::messageRead, this, [&delivered] { ++delivered; });
        QByteArray big = "{\"type\":\"price_update\",\"data\":{";
        for (int i = 0; i < 2000; ++i)
            big += "\"S" + QByteArray::number(i) + "\":{\"bid\":1.1,\"ask\":1.2},";
        big += "\"Z\":{\"bid\":1.1,\"ask\":1.2}}}";
        for (int i = 0; i < 50; ++i)
            reader.read(big, 1);
    }
    QCoreApplication::processEvents();
    QVERIFY(delivered < 50);
}

QTEST_GUILESS_MAIN(FeedReaderTest)
#include "test_feedreader.moc"
