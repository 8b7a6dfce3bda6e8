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
// newest list answer is applied; a drawing deleted before its create was answered is deleted
// on the server once the answer names its id; a drawing the server did not store stays,
// marked, and is sent again after the next successful list or feed hello. Placing and deleting
// are kept as changes that can be undone and made again for the life of the store. A list
// answer gives at most maxListedDrawings drawings, without those whose anchors no chart can
// show.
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
    // A create or delete request is still out.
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
    };

    struct Change
    {
        bool placed = false; // placed (undo deletes) or deleted (undo places again)
        QList<quint64> keys;
        QList<DrawingRecord> records;
    };

    void onList(int generation, const QJsonArray &array, bool ok);
    quint64 addItem(DrawingRecord record);
    // Whether a drawing of this key was there to delete.
    bool removeItem(quint64 key);
    void sendCreate(quint64 key);
    void onCreated(quint64 key, int status, const QByteArray &body, QString error);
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
    // Ids deleted here whose delete the server has not confirmed: lists never show them.
    QSet<QString> m_deletes;
    QSet<QString> m_deletesSending;
    QList<Change> m_undo;
    QList<Change> m_redo;
};
