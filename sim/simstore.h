#pragma once

#include "sim/simtypes.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The simulator's SQLite database (WAL journal): users, hashed session tokens, accounts,
// trades, drawings and the answers kept for idempotency keys. Every statement is prepared with
// bound values. Transactions nest: only the outermost begin and commit reach the database, and
// a rollback at any depth undoes the whole outer transaction.
class SimStore final
{
public:
    struct User
    {
        QString id;
        QString email;
        QString passwordHash;
        QString name;
    };

    SimStore();
    ~SimStore();
    Q_DISABLE_COPY_MOVE(SimStore)

    bool open(const QString &dir, QString *error);
    QString lastError() const { return m_error; }

    bool begin();
    bool commit();
    void rollback();

    struct KeptAnswer
    {
        QString userId;
        QByteArray key;
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        qint64 storedAt = 0; // ms since the epoch
    };
    // Writes the answer to a keyed request (in the caller's transaction) and forgets the answers
    // stored at or before expiredBefore.
    bool saveKeptAnswer(const KeptAnswer &answer, qint64 expiredBefore);
    // Keeps the user's newest `keep` answers only.
    bool trimKeptAnswers(const QString &userId, int keep);
    QList<KeptAnswer> keptAnswers(qint64 storedAfter) const;

    QString meta(const QString &key) const;
    bool setMeta(const QString &key, const QString &value);

    std::optional<User> userByEmail(const QString &email) const;
    std::optional<User> userById(const QString &id) const;
    bool insertUser(const User &user);
    bool setPasswordHash(const QString &userId, const QString &hash);

    bool insertToken(const QString &digest, const QString &userId, qint64 expiresAt);
    QString userForToken(const QString &digest, qint64 now) const;
    bool expireTokens(qint64 now);

    QList<SimAccount> accounts() const;
    bool saveAccount(const SimAccount &account);

    QList<SimTrade> activeTrades() const;
    QList<SimTrade> closedTrades(const QString &accountId, int limit) const;
    bool saveTrade(const SimTrade &trade);

    QList<SimDrawing> drawings(const QString &userId, const QString &symbol,
                               const QString &accountId) const;
    int drawingCount(const QString &userId) const;
    bool insertDrawing(const SimDrawing &drawing);
    bool deleteDrawing(const QString &userId, const QString &id);

private:
    bool exec(const QString &sql);
    QSqlDatabase db() const;

    QString m_connection;
    mutable QString m_error;
    int m_depth = 0;       // open begin() calls
    bool m_failed = false; // rolled back inside the outer transaction
};
