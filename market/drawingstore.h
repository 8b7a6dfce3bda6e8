#pragma once

#include "market/drawingrecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class ApiClient;

// The drawings of one chart window: what the server lists for the symbol and the active
// account, plus the drawings placed here that the server has not confirmed yet. Only the
// newest list answer is applied. A create answered with a success status is stored, whatever
// its body says: when the answer names no id, the list asked for next names it, and the placed
// drawing takes over the listed one of its shape instead of being sent again. A drawing
// deleted before its id was known is deleted on the server once an answer or a list names the
// id; a drawing the server did not store (a failure status, or no answer at all) stays, marked,
// and is sent again under the same request key after the next successful list or feed hello.
// Placing and deleting are kept as changes that can be undone and made again for the life of
// the store. A list answer gives at most maxListedDrawings drawings, without those whose
// anchors no chart can show.
class DrawingStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingStore)

public:
    struct Entry
    {
        quint64 key = 0; // this store's handle for the drawing, kept across list answers
        DrawingRecord record;
        bool unsaved = false; // the server refused it or was not reached; sent again later
    };

    // api is the session's client and is not owned.
    DrawingStore(ApiClient *api, const QString &symbol, const QString &accountId,
                 QObject *parent = nullptr);
    ~DrawingStore() override;

    QString symbol() const { return m_symbol; }
    QString accountId() const { return m_accountId; }
    // The active account's drawings, the server's order first, then the ones placed here that
    // the server has not confirmed.
    QList<Entry> drawings() const;
    // Generation number of the newest list request.
    int listRequest() const { return m_listRequest; }
    // A create or delete request is still out, or a stored drawing waits for a list to name it.
    bool busy() const;

    // Asks the server for the list again.
    void load();
    // Another account: its list is loaded and the changes of the previous one can no longer be
    // undone.
    void setAccountId(const QString &id);
    // A drawing placed by the user: stored on the server. Returns its key.
    quint64 add(const DrawingRecord &record);
    // The user deleted a drawing.
    void remove(quint64 key);
    // The user deleted every drawing, as one change.
    void removeAll();
    // The user moved or restyled a drawing: the new form is stored and the old one deleted, as
    // one change (the server has no request to change a drawing). The new form is kept here
    // and sent again until the server stores it, so the edit is never lost. Returns the new
    // form's key, 0 when there is no such drawing.
    quint64 replace(quint64 key, const DrawingRecord &record);
    // The record of a shown drawing, or nullptr.
    const DrawingRecord *record(quint64 key) const;
    // Sends again what the server has not stored or deleted yet, and asks for the list again
    // when the newest list failed.
    void retry();

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

signals:
    // drawings() changed; reloaded is true when a list answer replaced them.
    void drawingsChanged(bool reloaded);
    // Every list answer, applied or dropped as superseded or failed.
    void listFinished(bool applied);
    void undoStateChanged();
    void logMessage(const QString &source, const QString &message);

private:
    struct Item
    {
        quint64 key = 0;
        DrawingRecord record;
        QString accountId;
        QByteArray requestKey;  // one per drawing, so a create sent again is stored only once
        bool confirmed = false; // the server stored it: the record carries its id
        bool sending = false;
        bool failed = false;
        bool reported = false;    // its failure is in the Journal
        bool removed = false;     // deleted here before the server confirmed it
        bool mayBeStored = false; // the last create got no answer at all
        bool stored = false;      // answered as stored without its id: the next list names it
    };

    // What one user action did: undo deletes what it placed and places again what it deleted.
    struct Change
    {
        QList<quint64> placedKeys;
        QList<DrawingRecord> placed;
        QList<quint64> removedKeys;
        QList<DrawingRecord> removed;
        bool isEmpty() const { return placedKeys.isEmpty() && removedKeys.isEmpty(); }
    };

    void onList(int generation, const QJsonArray &array, bool ok);
    quint64 addItem(DrawingRecord record);
    // Whether a drawing of this key was there to delete.
    bool removeItem(quint64 key);
    void sendCreate(quint64 key);
    void onCreated(quint64 key, int status, const QByteArray &body, const QString &error);
    // Stored drawings of the account whose create answer named no id take their ids from the
    // listed drawings of their shape; those deleted here meanwhile are deleted on the server.
    // With only, just the drawings of those keys.
    void adoptListed(const QList<DrawingRecord> &records, const QString &accountId,
                     const QSet<quint64> *only = nullptr);
    // The stored drawings of another account deleted here before a list named their ids: that
    // account's list names them.
    void deleteUnnamed(const QString &accountId);
    void sendDelete(const QString &id);
    void dropItemsWithId(const QString &id, quint64 except);
    // The index of a shown drawing (or, with evenRemoved, of any kept one), or -1.
    qsizetype indexOf(quint64 key, bool evenRemoved = false) const;
    // Takes a change back (deletes what it placed, places again what it deleted) and returns
    // what that did, which takes the change back in turn.
    Change invert(const Change &change);
    void remember(Change change);
    void renameKey(quint64 from, quint64 to);

    QPointer<ApiClient> m_api;
    const QString m_symbol;
    QString m_accountId;
    int m_listRequest = 0;
    bool m_listFailed = false;  // the newest list answer was a failure
    bool m_capReported = false; // the Journal has said that a list was cut
    quint64 m_nextKey = 1;
    QList<Item> m_items;
    QHash<QString, quint64> m_keyById;
    // Keys of the drawings placed here (not first seen in a list).
    QSet<quint64> m_placed;
    // Ids deleted here whose delete the server has not confirmed: lists never show them.
    QSet<QString> m_deletes;
    QSet<QString> m_deletesSending;
    QList<Change> m_undo;
    QList<Change> m_redo;
};
