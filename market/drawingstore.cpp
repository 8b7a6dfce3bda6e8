#include "market/drawingstore.h"

#include "net/apiclient.h"
#include "net/apipaths.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// The drawing as the server lists it, whatever the id: a price may come back as text or
// through another decimal form, a colour in capitals.
bool sameDrawing(const DrawingRecord &listed, const DrawingRecord &placed)
{
    if (listed.toolType != placed.toolType || listed.points.size() != placed.points.size() ||
        listed.color.compare(placed.color, Qt::CaseInsensitive) != 0 ||
        listed.width != placed.width || listed.lineStyle != placed.lineStyle ||
        listed.fibonacciLevels != placed.fibonacciLevels)
        return false;
    for (qsizetype i = 0; i < listed.points.size(); ++i) {
        const DrawingPoint &a = listed.points.at(i);
        const DrawingPoint &b = placed.points.at(i);
        if (a.time != b.time ||
            std::abs(a.price - b.price) > 1e-9 * std::max(std::abs(a.price), std::abs(b.price)))
            return false;
    }
    return true;
}

} // namespace

DrawingStore::DrawingStore(ApiClient *api, const QString &symbol, const QString &accountId,
                           QObject *parent)
    : QObject(parent), m_api(api), m_symbol(symbol), m_accountId(accountId)
{
}

DrawingStore::~DrawingStore() = default;

QList<DrawingStore::Entry> DrawingStore::drawings() const
{
    QList<Entry> entries;
    entries.reserve(m_items.size());
    for (const Item &item : m_items) {
        if (!item.removed && item.accountId == m_accountId)
            entries.append(Entry{item.key, item.record, item.failed});
    }
    return entries;
}

bool DrawingStore::busy() const
{
    if (!m_deletesSending.isEmpty())
        return true;
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const Item &item) { return item.sending || item.stored; });
}

void DrawingStore::load()
{
    const int generation = ++m_listRequest;
    if (!m_api)
        return;
    // The store is the context: a closed window's answer never runs.
    m_api->get(ApiPaths::drawings(m_symbol, m_accountId), this,
               [this, generation](const QJsonDocument &document, const QString &error) {
                   onList(generation, document.array(), error.isEmpty() && document.isArray());
               });
}

void DrawingStore::onList(int generation, const QJsonArray &array, bool ok)
{
    // A failed list leaves the drawings as they are; a superseded one may be another account's.
    if (generation != m_listRequest || !ok) {
        // A failed newest list is asked for again with the next retry (a feed hello).
        m_listFailed = m_listFailed || generation == m_listRequest;
        emit listFinished(false);
        return;
    }
    m_listFailed = false;
    // A list far longer than anyone draws costs seconds and hundreds of MB to show; the chart
    // takes the first ones and says so, once.
    const QList<DrawingRecord> records = parseDrawings(array, maxListedDrawings);
    if (records.size() >= maxListedDrawings && array.size() > maxListedDrawings && !m_capReported) {
        m_capReported = true;
        emit logMessage(tr("Chart"), tr("%1: the server lists %2 drawings — only the first %3 "
                                        "are shown")
                                         .arg(m_symbol)
                                         .arg(array.size())
                                         .arg(maxListedDrawings));
    }
    adoptListed(records, m_accountId);
    QList<Item> items;
    items.reserve(records.size() + m_items.size());
    for (const DrawingRecord &record : records) {
        if (m_deletes.contains(record.id))
            continue; // deleted here; the server has not confirmed it yet
        Item item;
        item.record = record;
        item.accountId = m_accountId;
        item.confirmed = true;
        if (record.id.isEmpty()) {
            item.key = m_nextKey++;
        } else {
            quint64 &key = m_keyById[record.id];
            if (key == 0)
                key = m_nextKey++;
            item.key = key;
        }
        items.append(item);
    }
    // The server does not know the drawings it has not confirmed yet; they stay. A stored one
    // that the list did not name is not on the server in its shape: the list stands for it.
    for (const Item &item : std::as_const(m_items)) {
        if (!item.confirmed && !(item.stored && item.accountId == m_accountId))
            items.append(item);
    }
    m_items = items;
    emit drawingsChanged(true);
    retry();
    emit listFinished(true);
}

void DrawingStore::setAccountId(const QString &id)
{
    if (id == m_accountId)
        return;
    const QString previous = m_accountId;
    m_accountId = id;
    // The stored drawings were the other account's; its unconfirmed ones are still sent. One
    // stored without its id comes back with that account's list, unless it was deleted here.
    bool unnamed = false;
    m_items.removeIf([&unnamed, &previous](const Item &item) {
        const bool waiting = item.stored && item.accountId == previous;
        unnamed = unnamed || (waiting && item.removed);
        return item.confirmed || (waiting && !item.removed);
    });
    if (unnamed)
        deleteUnnamed(previous);
    const bool hadChanges = !m_undo.isEmpty() || !m_redo.isEmpty();
    m_undo.clear();
    m_redo.clear();
    emit drawingsChanged(true);
    if (hadChanges)
        emit undoStateChanged();
    load();
}

quint64 DrawingStore::add(const DrawingRecord &record)
{
    const quint64 key = addItem(record);
    remember(Change{{key}, {m_items.last().record}, {}, {}});
    emit drawingsChanged(false);
    return key;
}

void DrawingStore::remove(quint64 key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return;
    const DrawingRecord removed = m_items.at(index).record;
    if (!removeItem(key))
        return;
    remember(Change{{}, {}, {key}, {removed}});
    emit drawingsChanged(false);
}

quint64 DrawingStore::replace(quint64 key, const DrawingRecord &record)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return 0;
    const DrawingRecord old = m_items.at(index).record;
    // The new form is sent before the old one is deleted: the server holds one or the other at
    // every moment, and a new form it refuses stays here, marked, and is sent again.
    const quint64 placed = addItem(record);
    const DrawingRecord sent = m_items.last().record;
    removeItem(key);
    remember(Change{{placed}, {sent}, {key}, {old}});
    emit drawingsChanged(false);
    return placed;
}

const DrawingRecord *DrawingStore::record(quint64 key) const
{
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : &m_items.at(index).record;
}

void DrawingStore::removeAll()
{
    Change change;
    const QList<Entry> entries = drawings();
    for (const Entry &entry : entries) {
        if (removeItem(entry.key)) {
            change.removedKeys.append(entry.key);
            change.removed.append(entry.record);
        }
    }
    if (change.isEmpty())
        return;
    remember(change);
    emit drawingsChanged(false);
}

void DrawingStore::retry()
{
    QList<quint64> creates;
    for (const Item &item : std::as_const(m_items)) {
        if (!item.confirmed && item.failed && !item.sending)
            creates.append(item.key);
    }
    for (const quint64 key : std::as_const(creates))
        sendCreate(key);
    const QList<QString> deletes = m_deletes.values();
    for (const QString &id : deletes)
        sendDelete(id);
    if (m_listFailed) {
        m_listFailed = false;
        load();
    }
}

void DrawingStore::undo()
{
    while (!m_undo.isEmpty()) {
        const Change done = invert(m_undo.takeLast());
        if (done.isEmpty())
            continue; // its drawings are gone already (deleted elsewhere)
        m_redo.append(done);
        emit drawingsChanged(false);
        break;
    }
    emit undoStateChanged();
}

void DrawingStore::redo()
{
    while (!m_redo.isEmpty()) {
        const Change done = invert(m_redo.takeLast());
        if (done.isEmpty())
            continue;
        m_undo.append(done);
        emit drawingsChanged(false);
        break;
    }
    emit undoStateChanged();
}

DrawingStore::Change DrawingStore::invert(const Change &change)
{
    Change done;
    // What the change deleted is placed again first, so an edit taken back never leaves the
    // server without either form.
    for (qsizetype i = 0; i < change.removed.size(); ++i) {
        const quint64 key = addItem(change.removed.at(i));
        done.placedKeys.append(key);
        done.placed.append(m_items.last().record);
        // Older changes still name the drawing by the key it had before it was deleted.
        if (i < change.removedKeys.size())
            renameKey(change.removedKeys.at(i), key);
    }
    for (const quint64 key : change.placedKeys) {
        const qsizetype index = indexOf(key);
        if (index < 0)
            continue;
        const DrawingRecord record = m_items.at(index).record;
        if (removeItem(key)) {
            done.removedKeys.append(key);
            done.removed.append(record);
        }
    }
    return done;
}

void DrawingStore::renameKey(quint64 from, quint64 to)
{
    for (QList<Change> *stack : {&m_undo, &m_redo}) {
        for (Change &change : *stack) {
            std::replace(change.placedKeys.begin(), change.placedKeys.end(), from, to);
            std::replace(change.removedKeys.begin(), change.removedKeys.end(), from, to);
        }
    }
}

void DrawingStore::remember(Change change)
{
    m_undo.append(std::move(change));
    m_redo.clear();
    emit undoStateChanged();
}

quint64 DrawingStore::addItem(DrawingRecord record)
{
    record.id.clear();
    Item item;
    item.key = m_nextKey++;
    item.record = std::move(record);
    item.accountId = m_accountId;
    item.requestKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    m_items.append(item);
    m_placed.insert(item.key);
    sendCreate(item.key);
    return item.key;
}

bool DrawingStore::removeItem(quint64 key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return false;
    Item &item = m_items[index];
    if (item.confirmed) {
        const QString id = item.record.id;
        m_items.removeAt(index);
        if (!id.isEmpty()) {
            m_deletes.insert(id);
            sendDelete(id);
        }
    } else if (item.sending || item.mayBeStored || item.stored) {
        // Its create may still be stored, or is: the answer (or the one to the create sent
        // again), or else the next list, names the id to delete.
        item.removed = true;
    } else {
        m_items.removeAt(index); // the server refused it: there is nothing to delete
    }
    return true;
}

void DrawingStore::sendCreate(quint64 key)
{
    const qsizetype index = indexOf(key, true);
    if (index < 0 || !m_api)
        return;
    Item &item = m_items[index];
    item.sending = true;
    m_api->post(
        ApiPaths::createDrawing(), drawingBody(item.record, m_symbol, item.accountId), this,
        [this, key](QNetworkReply *reply) {
            // A reply ended by its time-out is closed: nothing to read.
            const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString error = reply->error() == QNetworkReply::NoError
                                      ? QString()
                                      : ApiClient::errorText(reply, body);
            onCreated(key, status, body, error);
        },
        item.requestKey);
}

void DrawingStore::onCreated(quint64 key, int status, const QByteArray &body, const QString &error)
{
    const qsizetype index = indexOf(key, true);
    if (index < 0)
        return;
    Item &item = m_items[index];
    item.sending = false;
    if (!error.isEmpty()) {
        item.failed = true;
        // Without any answer the server may have stored it; a refusal stored nothing.
        item.mayBeStored = status == 0;
        if (item.removed) {
            if (!item.mayBeStored)
                m_items.removeAt(index);
            return;
        }
        const bool report = !item.reported;
        item.reported = true;
        emit drawingsChanged(false);
        if (report)
            emit logMessage(tr("Chart"),
                            tr("%1: drawing not stored: %2 — kept on the chart and sent again "
                               "later")
                                .arg(m_symbol, error));
        return;
    }
    // A success status means stored; the body need not say more.
    const QString id = readDrawing(QJsonDocument::fromJson(body).object()).id;
    if (id.isEmpty()) {
        item.stored = true;
        item.failed = false;
        item.mayBeStored = false;
        if (item.accountId != m_accountId) {
            // Not shown any more: that account's list shows it, or names it to delete.
            if (item.removed)
                deleteUnnamed(item.accountId);
            else
                m_items.removeAt(index);
            return;
        }
        emit drawingsChanged(false);
        load();
        return;
    }
    if (item.removed) {
        // Deleted before its id was known: delete it now.
        m_items.removeAt(index);
        dropItemsWithId(id, 0);
        m_deletes.insert(id);
        sendDelete(id);
        emit drawingsChanged(false);
        return;
    }
    item.record.id = id;
    item.confirmed = true;
    item.failed = false;
    item.mayBeStored = false;
    m_keyById.insert(id, key);
    // A list answered while the create was out may already show it.
    dropItemsWithId(id, key);
    emit drawingsChanged(false);
    load();
}

void DrawingStore::adoptListed(const QList<DrawingRecord> &records, const QString &accountId,
                               const QSet<quint64> *only)
{
    QSet<QString> taken;
    for (Item &item : m_items) {
        if (!item.stored || item.confirmed || item.accountId != accountId ||
            (only && !only->contains(item.key)))
            continue;
        // Its own copy is new to the store, or was shown already by a list answered while its
        // create was out, as a drawing first seen there; one placed here is another drawing of
        // the same shape. The server lists the newest last.
        const DrawingRecord *match = nullptr;
        for (auto it = records.crbegin(); it != records.crend(); ++it) {
            if (it->id.isEmpty() || taken.contains(it->id) || m_deletes.contains(it->id) ||
                !sameDrawing(*it, item.record))
                continue;
            const quint64 known = m_keyById.value(it->id);
            if (known == 0) {
                match = &*it;
                break;
            }
            if (!match && !m_placed.contains(known))
                match = &*it;
        }
        if (!match)
            continue;
        const QString &id = match->id;
        taken.insert(id);
        if (const quint64 seen = m_keyById.value(id); seen != 0)
            renameKey(seen, item.key);
        m_keyById.insert(id, item.key);
        item.record.id = id;
        item.confirmed = true;
        item.stored = false;
        if (item.removed) {
            m_deletes.insert(id);
            sendDelete(id);
        }
    }
}

void DrawingStore::deleteUnnamed(const QString &accountId)
{
    // Only those stored by now: the list asked for here may be older than a later one's store.
    QSet<quint64> keys;
    for (const Item &item : std::as_const(m_items)) {
        if (item.stored && item.removed && item.accountId == accountId)
            keys.insert(item.key);
    }
    const auto forget = [this, keys] {
        m_items.removeIf([&keys](const Item &item) { return keys.contains(item.key); });
    };
    if (!m_api) {
        forget();
        return;
    }
    m_api->get(
        ApiPaths::drawings(m_symbol, accountId), this,
        [this, accountId, keys, forget](const QJsonDocument &document, const QString &error) {
            // Without the list they stay on the server, where that account's chart
            // shows them again.
            if (error.isEmpty() && document.isArray())
                adoptListed(parseDrawings(document.array()), accountId, &keys);
            forget();
        });
}

void DrawingStore::sendDelete(const QString &id)
{
    if (!m_api || m_deletesSending.contains(id))
        return;
    m_deletesSending.insert(id);
    m_api->deleteResource(ApiPaths::deleteDrawing(id), this, [this, id](QNetworkReply *reply) {
        m_deletesSending.remove(id);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Not found is as good as deleted; any other failure is sent again later.
        if (reply->error() == QNetworkReply::NoError || status == 404)
            m_deletes.remove(id);
    });
}

void DrawingStore::dropItemsWithId(const QString &id, quint64 except)
{
    m_items.removeIf(
        [&id, except](const Item &item) { return item.key != except && item.record.id == id; });
}

qsizetype DrawingStore::indexOf(quint64 key, bool evenRemoved) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        if (item.key == key) {
            if (!evenRemoved && (item.removed || item.accountId != m_accountId))
                return -1;
            return i;
        }
    }
    return -1;
}
