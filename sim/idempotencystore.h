#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <optional>

// The answers to requests that carried an "Idempotency-Key", per user, so that a request sent
// again with the same key (a client's retry, or the network layer resending after a dropped
// connection) gets the first answer instead of being carried out twice. This is the index in
// memory; the server also writes each answer to its database, with what the request changed,
// and fills the index from there at start. A key is remembered for a limited time and each user
// keeps a bounded number of keys, the oldest dropped first. Times are milliseconds, passed in by
// the caller.
class IdempotencyStore final
{
public:
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };

    static constexpr qint64 kDefaultTtlMs = qint64{10} * 60 * 1000;
    static constexpr qsizetype kDefaultMaxKeysPerUser = 10000;
    static constexpr qsizetype kMaxKeyLength = 128;

    explicit IdempotencyStore(qint64 ttlMs = kDefaultTtlMs,
                              qsizetype maxKeysPerUser = kDefaultMaxKeysPerUser);

    // The stored answer for this user's key, if it was remembered less than the lifetime ago.
    std::optional<Answer> find(const QString &userId, const QByteArray &key, qint64 nowMs);
    // Remembers the answer; a key already stored keeps its first answer.
    void remember(const QString &userId, const QByteArray &key, const Answer &answer, qint64 nowMs);

    qsizetype keyCount(const QString &userId) const;
    qsizetype userCount() const { return m_users.size(); }

private:
    struct Entry
    {
        Answer answer;
        qint64 storedMs = 0;
    };
    struct UserKeys
    {
        QHash<QByteArray, Entry> entries;
        std::deque<QByteArray> order; // oldest first; the same order as storedMs
    };

    void expire(UserKeys &keys, qint64 nowMs) const;

    qint64 m_ttlMs;
    qsizetype m_maxKeys;
    QHash<QString, UserKeys> m_users;
};
