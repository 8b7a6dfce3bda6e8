// A drawings list no real server gives: far longer than anyone draws, with unusable records
// among the rest. The chart takes the first ones, says so once, and leaves the others out.

#include "httpfixturetest.h"
#include "market/drawingstore.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

class DrawingListTest : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void longListIsCutWithOneLine();

private:
    std::unique_ptr<TestEnv> m_env;
};

void DrawingListTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    startServer();
}

void DrawingListTest::cleanupTestCase()
{
    stopServer();
}

void DrawingListTest::longListIsCutWithOneLine()
{
    const auto line = [](int i, const QJsonValue &time, double price) {
        return QJsonObject{
            {u"id"_qs, u"d%1"_qs.arg(i)},
            {u"toolType"_qs, u"hline"_qs},
            {u"points"_qs, QJsonArray{QJsonObject{{u"time"_qs, time}, {u"price"_qs, price}}}}};
    };
    QJsonArray list;
    // Refused wherever they stand, and not counted towards the cap.
    list.append(line(-1, u"9999999999999999"_qs, 1.1));
    list.append(line(-2, u"-9223372036854775808"_qs, 1.1));
    list.append(line(-3, u"1709600400000"_qs, 1e308));
    for (int i = 0; i < 1500; ++i)
        list.append(line(i, u"1709600400000"_qs, 1.0 + i / 10000.0));
    m_server->answer("/api/drawings?symbol=EURUSD",
                     HttpFixture::reply(200, QJsonDocument(list).toJson(QJsonDocument::Compact)));

    DrawingStore store(m_api.get(), u"EURUSD"_qs, QString());
    QSignalSpy lines(&store, &DrawingStore::logMessage);
    for (int load = 0; load < 2; ++load) {
        QSignalSpy finished(&store, &DrawingStore::listFinished);
        store.load();
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().at(0).toBool());
        const QList<DrawingStore::Entry> shown = store.drawings();
        QCOMPARE(shown.size(), maxListedDrawings);
        QCOMPARE(shown.first().record.id, u"d0"_qs);
        QCOMPARE(shown.last().record.id, u"d%1"_qs.arg(maxListedDrawings - 1));
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().at(0).toString(), u"Chart"_qs);
    QCOMPARE(lines.first().at(1).toString(),
             u"EURUSD: the server lists 1503 drawings — only the first 1000 are shown"_qs);
}

QTEST_GUILESS_MAIN(DrawingListTest)
#include "test_drawinglist.moc"
