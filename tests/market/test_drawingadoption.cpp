// The drawing store against create answers of every shape a server may give: a success status
// means stored whatever the body says, the list names the id, and only a failure or no answer
// at all sends the drawing again. A small server of canned answers gives each shape exactly and
// counts what the store sends.

#include "httpfixturetest.h"
#include "market/drawingstore.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

const QByteArray listTarget = "/api/drawings?symbol=EURUSD&accountId=A1";
const QByteArray createTarget = "/api/drawings";
constexpr qint64 anchorTime = 1709600400000;

DrawingRecord line(double price, const QString &color = defaultDrawingColor())
{
    return DrawingRecord{QString(), u"hline"_qs, {DrawingPoint{anchorTime, price}}, color};
}

// A listed horizontal line as a sparing server writes it: the time as a number, the price as
// text, no style for the default colour.
QByteArray listedLine(const char *id, const char *price)
{
    return QByteArray(R"({"id":")") + id + R"(","toolType":"hline","points":[{"time":)" +
           QByteArray::number(anchorTime) + R"(,"price":")" + price + R"("}]})";
}

QByteArray listOf(const QList<QByteArray> &elements)
{
    return '[' + elements.join(',') + ']';
}

HttpFixture::Answer silence()
{
    HttpFixture::Answer answer;
    answer.silent = true;
    return answer;
}

HttpFixture::Answer later(HttpFixture::Answer answer, int ms)
{
    answer.delayMs = ms;
    return answer;
}

} // namespace

Q_DECLARE_METATYPE(HttpFixture::Answer)

class TestDrawingAdoption final : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createAnswers_data();
    void createAnswers();
    void listedShapes_data();
    void listedShapes();
    void identicalDrawingsTakeTheirOwnIds();
    void listAnsweredBeforeTheCreate();
    void deletedBeforeTheListNamedIt_data();
    void deletedBeforeTheListNamedIt();

private:
    // A store of EURUSD on account A1 whose first list has been applied.
    std::unique_ptr<DrawingStore> loadedStore(const QByteArray &firstList = "[]");
    // Waits for the store's next applied list answer.
    static bool loaded(DrawingStore &store);
    QList<HttpFixture::Request> requests(const QByteArray &method, const QByteArray &target) const;
    int creates() const { return static_cast<int>(requests("POST", createTarget).size()); }
    bool deleted(const QByteArray &id) const
    {
        return !requests("DELETE", "/api/drawings/" + id).isEmpty();
    }

    std::unique_ptr<TestEnv> m_env;
};

void TestDrawingAdoption::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void TestDrawingAdoption::init()
{
    startServer();
    m_api->setTransferTimeout(1500);
}

void TestDrawingAdoption::cleanup()
{
    stopServer();
}

std::unique_ptr<DrawingStore> TestDrawingAdoption::loadedStore(const QByteArray &firstList)
{
    m_server->answer(listTarget, HttpFixture::reply(200, firstList));
    auto store = std::make_unique<DrawingStore>(m_api.get(), u"EURUSD"_qs, u"A1"_qs);
    store->load();
    if (!loaded(*store))
        return nullptr;
    return store;
}

bool TestDrawingAdoption::loaded(DrawingStore &store)
{
    QSignalSpy finished(&store, &DrawingStore::listFinished);
    while (finished.wait(10000)) {
        if (finished.last().at(0).toBool())
            return true;
    }
    return false;
}

QList<HttpFixture::Request> TestDrawingAdoption::requests(const QByteArray &method,
                                                          const QByteArray &target) const
{
    QList<HttpFixture::Request> found;
    for (const HttpFixture::Request &request : m_server->requests()) {
        if (request.method == method && request.target == target)
            found.append(request);
    }
    return found;
}

void TestDrawingAdoption::createAnswers_data()
{
    QTest::addColumn<HttpFixture::Answer>("answer");
    QTest::addColumn<QString>("failure"); // the Journal's reason when it is sent again

    const auto created = [](const char *body) { return HttpFixture::reply(201, body); };
    QTest::newRow("answer with id") << created(R"({"id":"d1"})") << QString();
    QTest::newRow("empty object") << created("{}") << QString();
    QTest::newRow("empty body") << created("") << QString();
    QTest::newRow("message ok") << created(R"({"message":"ok"})") << QString();
    QTest::newRow("plain text") << HttpFixture::reply(200, "Created", "text/plain") << QString();
    QTest::newRow("failure status")
        << HttpFixture::reply(500, R"({"message":"Storage is down"})") << u"Storage is down"_qs;
    QTest::newRow("no answer") << silence()
                               << u"The server did not answer in time (no data for 1.5 seconds)"_qs;
}

void TestDrawingAdoption::createAnswers()
{
    QFETCH(HttpFixture::Answer, answer);
    QFETCH(QString, failure);
    const auto store = loadedStore();
    QVERIFY(store);
    QSignalSpy log(store.get(), &DrawingStore::logMessage);
    // The server stores what it is sent; its list names the id from now on.
    m_server->answer(listTarget, HttpFixture::reply(200, listOf({listedLine("d1", "1.0842")})));
    m_server->answer(createTarget, answer);
    const quint64 key = store->add(line(1.0842));

    if (!failure.isEmpty()) {
        QVERIFY(log.wait(5000));
        QCOMPARE(log.first().at(1).toString(),
                 u"EURUSD: drawing not stored: %1 — kept on the chart and sent again later"_qs.arg(
                     failure));
        QVERIFY(store->drawings().first().unsaved);
        // The next hello sends it again under the same key, and this time it is stored.
        m_server->answer(createTarget, HttpFixture::reply(201, "{}"));
        store->retry();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), 5000);
    QCOMPARE(store->drawings().size(), 1);
    const DrawingStore::Entry entry = store->drawings().first();
    QCOMPARE(entry.key, key);
    QCOMPARE(entry.record.id, u"d1"_qs);
    QVERIFY(!entry.unsaved);
    const QList<HttpFixture::Request> posts = requests("POST", createTarget);
    QCOMPARE(posts.size(), failure.isEmpty() ? 1 : 2);
    QCOMPARE(posts.last().headers.value("idempotency-key"),
             posts.first().headers.value("idempotency-key"));
    QCOMPARE(log.count(), failure.isEmpty() ? 0 : 1);

    // Further lists and hellos send nothing again and show it once.
    store->retry();
    store->load();
    QVERIFY(loaded(*store));
    QTest::qWait(50);
    QCOMPARE(creates(), posts.size());
    QCOMPARE(store->drawings().size(), 1);
    QCOMPARE(store->drawings().first().key, key);

    // Deleting it deletes the listed id; undo stores it again as a new drawing, which the list
    // names in turn, and redo deletes that one.
    m_server->answer("/api/drawings/d1", HttpFixture::reply(200, ""));
    m_server->answer("/api/drawings/d2", HttpFixture::reply(200, ""));
    m_server->answer(createTarget, HttpFixture::reply(201, "{}"));
    store->remove(key);
    QVERIFY(store->drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(deleted("d1") && !store->busy(), 5000);
    m_server->answer(listTarget, HttpFixture::reply(200, listOf({listedLine("d2", "1.0842")})));
    store->undo();
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy() && store->drawings().size() == 1 &&
                                 store->drawings().first().record.id == u"d2",
                             5000);
    QCOMPARE(creates(), posts.size() + 1);
    QVERIFY(requests("POST", createTarget).last().headers.value("idempotency-key") !=
            posts.first().headers.value("idempotency-key"));
    store->redo();
    QVERIFY(store->drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(deleted("d2") && !store->busy(), 5000);
    QCOMPARE(creates(), posts.size() + 1);
}

void TestDrawingAdoption::listedShapes_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QByteArray>("list"); // after the create
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<int>("shown");

    const QByteArray exact = R"([{"id":"d1","toolType":"hline","style":{"color":"#ff8800"},
        "points":[{"time":"1709600400000","price":1.0842}]}])";
    QTest::newRow("as sent") << u"#ff8800"_qs << exact << true << 1;
    QTest::newRow("time as number, price as text, default colour unsaid")
        << defaultDrawingColor() << listOf({listedLine("d1", "1.0842")}) << true << 1;
    QTest::newRow("colour in capitals")
        << u"#ff8800"_qs << QByteArray(exact).replace("#ff8800", "#FF8800") << true << 1;
    QTest::newRow("among others") << defaultDrawingColor()
                                  << listOf({listedLine("d0", "1.0842").replace("hline", "vline"),
                                             listedLine("d1", "1.0842"),
                                             listedLine("d2", "1.0955")})
                                  << true << 3;
    // Not its shape: the list stands for it, and the local copy is not sent again.
    QTest::newRow("another price")
        << defaultDrawingColor() << listOf({listedLine("d1", "1.0843")}) << false << 1;
    QTest::newRow("another colour")
        << u"#ff8800"_qs << listOf({listedLine("d1", "1.0842")}) << false << 1;
    QTest::newRow("another tool") << defaultDrawingColor()
                                  << listOf({listedLine("d1", "1.0842").replace("hline", "vline")})
                                  << false << 1;
    QTest::newRow("not listed") << defaultDrawingColor() << QByteArray("[]") << false << 0;
}

void TestDrawingAdoption::listedShapes()
{
    QFETCH(QString, color);
    QFETCH(QByteArray, list);
    QFETCH(bool, adopted);
    QFETCH(int, shown);
    const auto store = loadedStore();
    QVERIFY(store);
    m_server->answer(listTarget, HttpFixture::reply(200, list));
    m_server->answer(createTarget, HttpFixture::reply(201, "{}"));
    const quint64 key = store->add(line(1.0842, color));
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), 5000);
    const QList<DrawingStore::Entry> entries = store->drawings();
    QCOMPARE(entries.size(), shown);
    const auto own =
        std::find_if(entries.cbegin(), entries.cend(),
                     [key](const DrawingStore::Entry &entry) { return entry.key == key; });
    QCOMPARE(own != entries.cend(), adopted);
    if (adopted)
        QCOMPARE(own->record.id, u"d1"_qs);
    QVERIFY(std::none_of(entries.cbegin(), entries.cend(),
                         [](const DrawingStore::Entry &entry) { return entry.unsaved; }));
    store->retry();
    QTest::qWait(50);
    QCOMPARE(creates(), 1);
}

void TestDrawingAdoption::identicalDrawingsTakeTheirOwnIds()
{
    // An equal line is on the server already; two more are placed.
    const auto store = loadedStore(listOf({listedLine("d0", "1.0842")}));
    QVERIFY(store);
    const quint64 older = store->drawings().first().key;
    m_server->answer(listTarget, HttpFixture::reply(200, listOf({listedLine("d0", "1.0842"),
                                                                 listedLine("d1", "1.0842"),
                                                                 listedLine("d2", "1.0842")})));
    m_server->answer(createTarget, HttpFixture::reply(201, "{}"));
    const quint64 first = store->add(line(1.0842));
    const quint64 second = store->add(line(1.0842));
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), 5000);
    QCOMPARE(store->drawings().size(), 3);
    QStringList ids;
    for (const DrawingStore::Entry &entry : store->drawings()) {
        if (entry.key == older)
            QCOMPARE(entry.record.id, u"d0"_qs);
        else if (entry.key == first || entry.key == second)
            ids.append(entry.record.id);
    }
    ids.sort();
    QCOMPARE(ids, (QStringList{u"d1"_qs, u"d2"_qs}));
    QCOMPARE(creates(), 2);

    // Undoing both placements deletes the two new ones, never the older line.
    store->undo();
    store->undo();
    QTRY_VERIFY_WITH_TIMEOUT(deleted("d1") && deleted("d2"), 5000);
    QVERIFY(!deleted("d0"));
    QCOMPARE(store->drawings().size(), 1);
    QCOMPARE(store->drawings().first().key, older);
}

void TestDrawingAdoption::listAnsweredBeforeTheCreate()
{
    const auto store = loadedStore();
    QVERIFY(store);
    // The create's answer comes late; a list asked for meanwhile shows the stored line already,
    // next to the local copy.
    m_server->answer(createTarget, later(HttpFixture::reply(201, "{}"), 600));
    const quint64 key = store->add(line(1.0842));
    m_server->answer(listTarget, HttpFixture::reply(200, listOf({listedLine("d1", "1.0842")})));
    store->load();
    QVERIFY(loaded(*store));
    QVERIFY(store->busy());
    QCOMPARE(store->drawings().size(), 2);

    // Once the answer is in, the placed line takes over the listed one: shown once, still the
    // change that undo takes back.
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), 5000);
    QCOMPARE(store->drawings().size(), 1);
    QCOMPARE(store->drawings().first().key, key);
    QCOMPARE(store->drawings().first().record.id, u"d1"_qs);
    m_server->answer("/api/drawings/d1", HttpFixture::reply(200, ""));
    store->undo();
    QVERIFY(store->drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(deleted("d1"), 5000);
    QCOMPARE(creates(), 1);
}

void TestDrawingAdoption::deletedBeforeTheListNamedIt_data()
{
    QTest::addColumn<bool>("otherAccount");
    QTest::newRow("same account") << false;
    QTest::newRow("account changed meanwhile") << true;
}

void TestDrawingAdoption::deletedBeforeTheListNamedIt()
{
    QFETCH(bool, otherAccount);
    const auto store = loadedStore();
    QVERIFY(store);
    m_server->answer("/api/drawings?symbol=EURUSD&accountId=B2", HttpFixture::reply(200, "[]"));
    m_server->answer(listTarget, HttpFixture::reply(200, listOf({listedLine("d1", "1.0842")})));
    m_server->answer("/api/drawings/d1", HttpFixture::reply(200, ""));
    m_server->answer(createTarget, later(HttpFixture::reply(201, "{}"), 300));
    const quint64 key = store->add(line(1.0842));
    store->remove(key);
    QVERIFY(store->drawings().isEmpty());
    if (otherAccount)
        store->setAccountId(u"B2"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(deleted("d1"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), 5000);
    QVERIFY(store->drawings().isEmpty());
    QCOMPARE(creates(), 1);
}

QTEST_GUILESS_MAIN(TestDrawingAdoption)
#include "test_drawingadoption.moc"
