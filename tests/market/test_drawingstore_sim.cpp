// The drawing store against the real simulator: a late list answer of the previous account, a
// delete before the create was answered, a create the server did not store, undo and redo.

#include "market/drawingstore.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

DrawingRecord line(double price)
{
    return DrawingRecord{
        QString(), u"hline"_qs, {DrawingPoint{1709600400000, price}}, u"#e0e0e0"_qs};
}

QStringList idsOf(const QList<DrawingStore::Entry> &entries)
{
    QStringList ids;
    for (const DrawingStore::Entry &entry : entries)
        ids.append(entry.record.id);
    return ids;
}

} // namespace

class DrawingStoreSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lateAnswerOfThePreviousAccountIsDropped();
    void failedListIsAskedForAgain();
    void deleteBeforeTheIdStaysDeleted_data();
    void deleteBeforeTheIdStaysDeleted();
    void failedCreateIsKeptAndSentAgain_data();
    void failedCreateIsKeptAndSentAgain();
    void undoAndRedo();

private:
    // What the server lists for the symbol and account, as ids.
    QStringList stored(const QString &symbol, const QString &accountId);
    // Waits for the store's next applied list answer.
    bool loaded(DrawingStore &store);

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    QString m_token;
    QString m_wallet;
    QString m_challenge;
};

void DrawingStoreSimTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    QVERIFY(!m_token.isEmpty());
    m_wallet = m_sim->accountId(m_token, 0);
    m_challenge = m_sim->accountId(m_token, 1);
    QVERIFY(!m_wallet.isEmpty() && !m_challenge.isEmpty());
    m_api = std::make_unique<ApiClient>();
}

void DrawingStoreSimTest::init()
{
    QVERIFY(m_sim->control(u"clear_faults"_qs));
}

QStringList DrawingStoreSimTest::stored(const QString &symbol, const QString &accountId)
{
    const SimProcess::Answer answer = m_sim->request(
        "GET", u"/api/drawings?symbol=%1&accountId=%2"_qs.arg(symbol, accountId), {}, m_token);
    QStringList ids;
    for (const QJsonValue value : answer.body.array())
        ids.append(value.toObject().value(u"id"_qs).toString());
    return ids;
}

bool DrawingStoreSimTest::loaded(DrawingStore &store)
{
    QSignalSpy finished(&store, &DrawingStore::listFinished);
    // Generous: under the sanitizers on a loaded machine one list can take seconds.
    while (finished.wait(30000)) {
        if (finished.last().at(0).toBool())
            return true;
    }
    return false;
}

void DrawingStoreSimTest::lateAnswerOfThePreviousAccountIsDropped()
{
    const SimProcess::Answer seeded = m_sim->request(
        "POST", u"/api/drawings"_qs, drawingBody(line(1.25), u"GBPUSD"_qs, m_wallet), m_token);
    QCOMPARE(seeded.status, 201);
    const QString walletLine = seeded.body.object().value(u"id"_qs).toString();

    // The wallet's list is held back; the challenge account's list, asked for next, comes first.
    QVERIFY(m_sim->control(
        u"delay_next"_qs,
        {{u"path"_qs, u"/api/drawings"_qs}, {u"method"_qs, u"GET"_qs}, {u"ms"_qs, 800}}));
    DrawingStore store(m_api.get(), u"GBPUSD"_qs, m_wallet);
    QSignalSpy finished(&store, &DrawingStore::listFinished);
    bool walletShown = false;
    connect(&store, &DrawingStore::drawingsChanged, this,
            [&] { walletShown = walletShown || idsOf(store.drawings()).contains(walletLine); });
    store.load();
    store.setAccountId(m_challenge);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);  // the challenge account's list
    QCOMPARE(finished.at(1).at(0).toBool(), false); // the wallet's, late and dropped
    QVERIFY(!walletShown);
    QVERIFY(store.drawings().isEmpty());

    // Back on the wallet its line is there again.
    store.setAccountId(m_wallet);
    QVERIFY(loaded(store));
    QCOMPARE(idsOf(store.drawings()), QStringList{walletLine});
}

void DrawingStoreSimTest::failedListIsAskedForAgain()
{
    const SimProcess::Answer seeded = m_sim->request(
        "POST", u"/api/drawings"_qs, drawingBody(line(1.5), u"US500"_qs, m_wallet), m_token);
    QCOMPARE(seeded.status, 201);
    QVERIFY(m_sim->control(
        u"fail_next"_qs,
        {{u"path"_qs, u"/api/drawings"_qs}, {u"method"_qs, u"GET"_qs}, {u"status"_qs, 503}}));
    DrawingStore store(m_api.get(), u"US500"_qs, m_wallet);
    QSignalSpy finished(&store, &DrawingStore::listFinished);
    store.load();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(store.drawings().isEmpty()); // silent: nothing shown, nothing logged

    // A newly opened chart whose list failed would stay empty: the next hello asks again.
    store.retry();
    QVERIFY(loaded(store));
    QCOMPARE(idsOf(store.drawings()), QStringList{seeded.body.object().value(u"id"_qs).toString()});
}

void DrawingStoreSimTest::deleteBeforeTheIdStaysDeleted_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("fault");
    // The create's answer comes late, or never (the server stored it, the connection dropped).
    QTest::newRow("late answer") << u"USDCHF"_qs << u"delay_next"_qs;
    QTest::newRow("lost answer") << u"USDCAD"_qs << u"drop_after"_qs;
}

void DrawingStoreSimTest::deleteBeforeTheIdStaysDeleted()
{
    QFETCH(QString, symbol);
    QFETCH(QString, fault);
    DrawingStore store(m_api.get(), symbol, m_wallet);
    store.load();
    QVERIFY(loaded(store));
    // The network layer sends a request once more by itself when its connection drops, so a
    // lost answer drops both.
    QVERIFY(m_sim->control(fault, {{u"path"_qs, u"/api/drawings"_qs},
                                   {u"method"_qs, u"POST"_qs},
                                   {u"ms"_qs, 500},
                                   {u"count"_qs, fault == u"drop_after" ? 2 : 1}}));
    const quint64 key = store.add(line(0.91));
    QCOMPARE(store.drawings().size(), 1);
    store.remove(key);
    QVERIFY(store.drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy(), 10000);
    // Without an answer the store never learnt the id: the next list sends the create again
    // under the same request key, the server names the drawing it stored, and it is deleted.
    store.load();
    QVERIFY(loaded(store));
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).isEmpty(), 10000);
    store.load();
    QVERIFY(loaded(store));
    QVERIFY(store.drawings().isEmpty());
}

void DrawingStoreSimTest::failedCreateIsKeptAndSentAgain_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("onHello");
    QTest::newRow("next list") << u"AUDUSD"_qs << false;
    QTest::newRow("feed hello") << u"NZDUSD"_qs << true;
}

void DrawingStoreSimTest::failedCreateIsKeptAndSentAgain()
{
    QFETCH(QString, symbol);
    QFETCH(bool, onHello);
    DrawingStore store(m_api.get(), symbol, m_wallet);
    store.load();
    QVERIFY(loaded(store));
    QSignalSpy log(&store, &DrawingStore::logMessage);
    // Refused twice: the first try and the first retry.
    QVERIFY(m_sim->control(
        u"fail_next"_qs,
        {{u"path"_qs, u"/api/drawings"_qs}, {u"method"_qs, u"POST"_qs}, {u"count"_qs, 2}}));
    store.add(line(0.66));
    QVERIFY(log.wait(10000));
    QCOMPARE(log.first().at(0).toString(), u"Chart"_qs);
    QCOMPARE(
        log.first().at(1).toString(),
        u"%1: drawing not stored: Injected failure — kept on the chart and sent again later"_qs.arg(
            symbol));
    QCOMPARE(store.drawings().size(), 1);
    QVERIFY(store.drawings().first().unsaved);
    QVERIFY(store.drawings().first().record.id.isEmpty());

    const auto trigger = [&] {
        if (onHello) {
            store.retry();
        } else {
            store.load();
            QVERIFY(loaded(store));
        }
    };
    trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy(), 10000);
    QCOMPARE(log.count(), 1); // one line, however often it fails
    QVERIFY(store.drawings().first().unsaved);

    trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && !store.drawings().first().unsaved, 10000);
    const QString id = store.drawings().first().record.id;
    QVERIFY(!id.isEmpty());
    QCOMPARE(stored(symbol, m_wallet), QStringList{id});
    QCOMPARE(log.count(), 1);
}

void DrawingStoreSimTest::undoAndRedo()
{
    const QString symbol = u"EURJPY"_qs;
    DrawingStore store(m_api.get(), symbol, m_wallet);
    store.load();
    QVERIFY(loaded(store));
    QVERIFY(!store.canUndo() && !store.canRedo());

    // Undoing a placement deletes it on the server, redoing stores it again.
    store.add(line(160.5));
    QVERIFY(store.canUndo());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).size() == 1, 10000);
    store.undo();
    QVERIFY(store.drawings().isEmpty());
    QVERIFY(!store.canUndo() && store.canRedo());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).isEmpty(), 10000);
    store.redo();
    QCOMPARE(store.drawings().size(), 1);
    QVERIFY(store.canUndo() && !store.canRedo());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).size() == 1, 10000);

    // Undoing a delete stores the drawing again; deleting everything is one change.
    store.add(line(161.5));
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).size() == 2, 10000);
    store.removeAll();
    QVERIFY(store.drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).isEmpty(), 10000);
    store.undo();
    QCOMPARE(store.drawings().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).size() == 2, 10000);
    QList<double> prices;
    for (const DrawingStore::Entry &entry : store.drawings())
        prices.append(entry.record.points.first().price);
    std::sort(prices.begin(), prices.end()); // both stored again within a moment, in any order
    QCOMPARE(prices, (QList<double>{160.5, 161.5}));

    // The older changes still find the drawings stored again: two more undos take back both
    // placements.
    store.undo();
    QCOMPARE(store.drawings().size(), 1);
    store.undo();
    QVERIFY(store.drawings().isEmpty());
    QVERIFY(!store.canUndo());
    QTRY_VERIFY_WITH_TIMEOUT(!store.busy() && stored(symbol, m_wallet).isEmpty(), 10000);

    // Another account's chart cannot take back this one's changes.
    store.redo();
    QVERIFY(store.canUndo());
    store.setAccountId(m_challenge);
    QVERIFY(!store.canUndo() && !store.canRedo());
    QVERIFY(loaded(store));
    QVERIFY(store.drawings().isEmpty());
}

QTEST_GUILESS_MAIN(DrawingStoreSimTest)
#include "test_drawingstore_sim.moc"
