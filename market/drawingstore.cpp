#include "market/drawingstore.h"

#include "net/apiclient.h"
#include "net/apipaths.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QUuid>

#include <algorithm>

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
                       [](const Item &item) { return item.sending; });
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
    // The server does not know the drawings it has not confirmed yet; they stay.
    for (const Item &item : std::as_const(m_items)) {
        if (!item.confirmed)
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
    m_accountId = id;
    // The stored drawings were the other account's; its unconfirmed ones are still sent.
    m_items.removeIf([](const Item &item) { return item.confirmed; });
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
    remember(Change{true, {key}, {m_items.last().record}});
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
    remember(Change{false, {key}, {removed}});
    emit drawingsChanged(false);
}

void DrawingStore::removeAll()
{
    Change change;
    const QList<Entry> entries = drawings();
    for (const Entry &entry : entries) {
        if (removeItem(entry.key)) {
            change.keys.append(entry.key);
            change.records.append(entry.record);
        }
    }
    if (change.keys.isEmpty())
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
        if (done.keys.isEmpty())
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
        if (done.keys.isEmpty())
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
    done.placed = !change.placed;
    if (change.placed) {
        for (const quint64 key : change.keys) {
            const qsizetype index = indexOf(key);
            if (index < 0)
                continue;
            const DrawingRecord record = m_items.at(index).record;
            if (removeItem(key)) {
                done.keys.append(key);
                done.records.append(record);
            }
        }
    } else {
        for (qsizetype i = 0; i < change.records.size(); ++i) {
            const quint64 key = addItem(change.records.at(i));
            done.keys.append(key);
            done.records.append(m_items.last().record);
            // Older changes still name the drawing by the key it had before it was deleted.
            if (i < change.keys.size())
                renameKey(change.keys.at(i), key);
        }
    }
    return done;
}

void DrawingStore::renameKey(quint64 from, quint64 to)
{
    for (QList<Change> *stack : {&m_undo, &m_redo}) {
        for (Change &change : *stack)
            std::replace(change.keys.begin(), change.keys.end(), from, to);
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
    } else if (item.sending || item.mayBeStored) {
        // Its create may still be stored: the answer (or the one to the create sent again)
        // names the id to delete.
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
            const QByteArray body = reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString error = reply->error() == QNetworkReply::NoError
                                      ? QString()
                                      : ApiClient::errorText(reply, body);
            onCreated(key, status, body, error);
        },
        item.requestKey);
}

void DrawingStore::onCreated(quint64 key, int status, const QByteArray &body, QString error)
{
    const qsizetype index = indexOf(key, true);
    if (index < 0)
        return;
    Item &item = m_items[index];
    item.sending = false;
    QString id;
    if (error.isEmpty()) {
        id = readDrawing(QJsonDocument::fromJson(body).object()).id;
        if (id.isEmpty())
            error = tr("the answer names no drawing");
    }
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
