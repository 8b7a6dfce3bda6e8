#include "sim/simstore.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <utility>

namespace {

const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL, name TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS tokens (digest TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
    " type TEXT NOT NULL, is_wallet INTEGER NOT NULL, is_funded INTEGER NOT NULL,"
    " plan_name TEXT NOT NULL, plan_steps INTEGER NOT NULL, phase INTEGER NOT NULL,"
    " balance REAL NOT NULL, initial_balance REAL NOT NULL, day_start_balance REAL NOT NULL,"
    " day_key TEXT NOT NULL, status TEXT NOT NULL, leverage INTEGER NOT NULL,"
    " profit_target REAL NOT NULL, daily_loss REAL NOT NULL, max_loss REAL NOT NULL,"
    " created_at INTEGER NOT NULL, ord INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS trades (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " symbol TEXT NOT NULL, type TEXT NOT NULL, order_kind TEXT NOT NULL, status TEXT NOT NULL,"
    " lot_size REAL NOT NULL, entry_price REAL NOT NULL, pending_price REAL NOT NULL,"
    " stop_loss REAL NOT NULL, take_profit REAL NOT NULL, commission REAL NOT NULL,"
    " swap REAL NOT NULL, pnl REAL NOT NULL, margin REAL NOT NULL, exit_price REAL NOT NULL,"
    " close_reason TEXT NOT NULL, comment TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " closed_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS trades_by_account ON trades (account_id, status, closed_at)",
    "CREATE TABLE IF NOT EXISTS drawings (id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
    " account_id TEXT NOT NULL, symbol TEXT NOT NULL, tool_type TEXT NOT NULL,"
    " record TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS drawings_by_owner ON drawings (user_id, symbol, account_id)",
    "CREATE TABLE IF NOT EXISTS kept_answers (user_id TEXT NOT NULL, key BLOB NOT NULL,"
    " status INTEGER NOT NULL, body BLOB NOT NULL, content_type TEXT NOT NULL,"
    " stored_at INTEGER NOT NULL, PRIMARY KEY (user_id, key))",
    "CREATE INDEX IF NOT EXISTS kept_answers_by_age ON kept_answers (stored_at)",
};

SimTrade tradeFrom(const QSqlQuery &q)
{
    SimTrade t;
    t.id = q.value(0).toString();
    t.accountId = q.value(1).toString();
    t.symbol = q.value(2).toString();
    t.type = q.value(3).toString();
    t.orderKind = q.value(4).toString();
    t.status = q.value(5).toString();
    t.lotSize = q.value(6).toDouble();
    t.entryPrice = q.value(7).toDouble();
    t.pendingPrice = q.value(8).toDouble();
    t.stopLoss = q.value(9).toDouble();
    t.takeProfit = q.value(10).toDouble();
    t.commission = q.value(11).toDouble();
    t.swap = q.value(12).toDouble();
    t.pnl = q.value(13).toDouble();
    t.margin = q.value(14).toDouble();
    t.exitPrice = q.value(15).toDouble();
    t.closeReason = q.value(16).toString();
    t.comment = q.value(17).toString();
    t.createdAt = q.value(18).toLongLong();
    t.closedAt = q.value(19).toLongLong();
    t.updatedAt = q.value(20).toLongLong();
    return t;
}

// SQLite stores a null QString as NULL; the text columns are NOT NULL.
QVariant text(const QString &s)
{
    return QVariant(s.isNull() ? QString::fromLatin1("") : s);
}

const QString kTradeColumns = QStringLiteral(
    "id, account_id, symbol, type, order_kind, status, lot_size, entry_price, pending_price,"
    " stop_loss, take_profit, commission, swap, pnl, margin, exit_price, close_reason, comment,"
    " created_at, closed_at, updated_at");

} // namespace

SimStore::SimStore()
    : m_connection(QStringLiteral("korvane-sim-") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SimStore::~SimStore()
{
    {
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        if (d.isValid())
            d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase SimStore::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool SimStore::exec(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool SimStore::open(const QString &dir, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(dir);
        return false;
    }
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    d.setDatabaseName(QDir(dir).filePath(QStringLiteral("korvane-sim.sqlite")));
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!d.open()) {
        *error = d.lastError().text();
        return false;
    }
    bool ok = exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
              exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
              exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    for (const char *sql : kSchema)
        ok = ok && exec(QString::fromLatin1(sql));
    if (!ok)
        *error = m_error;
    return ok;
}

bool SimStore::begin()
{
    if (m_depth > 0) {
        ++m_depth;
        return !m_failed;
    }
    if (!db().transaction()) {
        m_error = db().lastError().text();
        return false;
    }
    m_depth = 1;
    m_failed = false;
    return true;
}

bool SimStore::commit()
{
    if (m_depth == 0)
        return false;
    if (--m_depth > 0)
        return !m_failed;
    if (std::exchange(m_failed, false))
        return false;
    if (db().commit())
        return true;
    m_error = db().lastError().text();
    db().rollback();
    return false;
}

void SimStore::rollback()
{
    if (m_depth == 0)
        return;
    if (!m_failed)
        db().rollback();
    m_failed = --m_depth > 0;
}

bool SimStore::saveKeptAnswer(const KeptAnswer &a, qint64 expiredBefore)
{
    QSqlQuery expire(db());
    expire.prepare(QStringLiteral("DELETE FROM kept_answers WHERE stored_at <= ?"));
    expire.addBindValue(expiredBefore);
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO kept_answers (user_id, key, status, body,"
                             " content_type, stored_at) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(text(a.userId));
    q.addBindValue(a.key);
    q.addBindValue(a.status);
    q.addBindValue(a.body.isNull() ? QByteArray("") : a.body);
    q.addBindValue(QString::fromLatin1(a.contentType));
    q.addBindValue(a.storedAt);
    if (!expire.exec() || !q.exec()) {
        m_error = (q.lastError().isValid() ? q.lastError() : expire.lastError()).text();
        return false;
    }
    return true;
}

bool SimStore::trimKeptAnswers(const QString &userId, int keep)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "DELETE FROM kept_answers WHERE user_id = ?1 AND rowid NOT IN (SELECT rowid FROM"
        " kept_answers WHERE user_id = ?1 ORDER BY stored_at DESC, rowid DESC LIMIT ?2)"));
    q.bindValue(0, userId);
    q.bindValue(1, keep);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

QList<SimStore::KeptAnswer> SimStore::keptAnswers(qint64 storedAfter) const
{
    QList<KeptAnswer> out;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT user_id, key, status, body, content_type, stored_at FROM"
                             " kept_answers WHERE stored_at > ? ORDER BY stored_at, rowid"));
    q.addBindValue(storedAfter);
    if (q.exec())
        while (q.next())
            out.append(KeptAnswer{q.value(0).toString(), q.value(1).toByteArray(),
                                  q.value(2).toInt(), q.value(3).toByteArray(),
                                  q.value(4).toString().toLatin1(), q.value(5).toLongLong()});
    return out;
}

QString SimStore::meta(const QString &key) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool SimStore::setMeta(const QString &key, const QString &value)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    return q.exec();
}

std::optional<SimStore::User> SimStore::userByEmail(const QString &email) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT id, email, password_hash, name FROM users WHERE email = ?"));
    q.addBindValue(email);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return User{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString()};
}

std::optional<SimStore::User> SimStore::userById(const QString &id) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT id, email, password_hash, name FROM users WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return User{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString()};
}

bool SimStore::insertUser(const User &user)
{
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO users (id, email, password_hash, name) VALUES (?, ?, ?, ?)"));
    q.addBindValue(user.id);
    q.addBindValue(user.email);
    q.addBindValue(user.passwordHash);
    q.addBindValue(user.name);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool SimStore::setPasswordHash(const QString &userId, const QString &hash)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"));
    q.addBindValue(hash);
    q.addBindValue(userId);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool SimStore::insertToken(const QString &digest, const QString &userId, qint64 expiresAt)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO tokens (digest, user_id, expires_at) VALUES (?, ?, ?)"));
    q.addBindValue(digest);
    q.addBindValue(userId);
    q.addBindValue(expiresAt);
    return q.exec();
}

QString SimStore::userForToken(const QString &digest, qint64 now) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT user_id FROM tokens WHERE digest = ? AND expires_at > ?"));
    q.addBindValue(digest);
    q.addBindValue(now);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool SimStore::expireTokens(qint64 now)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"));
    q.addBindValue(now);
    return q.exec();
}

QList<SimAccount> SimStore::accounts() const
{
    QList<SimAccount> out;
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral(
            "SELECT id, user_id, type, is_wallet, is_funded, plan_name, plan_steps, phase, balance,"
            " initial_balance, day_start_balance, day_key, status, leverage, profit_target,"
            " daily_loss, max_loss, created_at FROM accounts ORDER BY user_id, ord")))
        return out;
    while (q.next()) {
        SimAccount a;
        a.id = q.value(0).toString();
        a.userId = q.value(1).toString();
        a.type = q.value(2).toString();
        a.isWallet = q.value(3).toBool();
        a.isFunded = q.value(4).toBool();
        a.planName = q.value(5).toString();
        a.planSteps = q.value(6).toInt();
        a.phase = q.value(7).toInt();
        a.balance = q.value(8).toDouble();
        a.initialBalance = q.value(9).toDouble();
        a.dayStartBalance = q.value(10).toDouble();
        a.dayKey = q.value(11).toString();
        a.status = q.value(12).toString();
        a.leverage = q.value(13).toInt();
        a.profitTargetPct = q.value(14).toDouble();
        a.dailyLossPct = q.value(15).toDouble();
        a.maxLossPct = q.value(16).toDouble();
        a.createdAt = q.value(17).toLongLong();
        out.append(a);
    }
    return out;
}

bool SimStore::saveAccount(const SimAccount &a)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "INSERT INTO accounts (id, user_id, type, is_wallet, is_funded, plan_name, plan_steps,"
        " phase, balance, initial_balance, day_start_balance, day_key, status, leverage,"
        " profit_target, daily_loss, max_loss, created_at, ord)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
        " (SELECT COUNT(*) FROM accounts WHERE user_id = ?))"
        " ON CONFLICT(id) DO UPDATE SET phase = excluded.phase, balance = excluded.balance,"
        " day_start_balance = excluded.day_start_balance, day_key = excluded.day_key,"
        " status = excluded.status, is_funded = excluded.is_funded"));
    for (const QVariant &v :
         {text(a.id), text(a.userId), text(a.type), QVariant(a.isWallet), QVariant(a.isFunded),
          text(a.planName), QVariant(a.planSteps), QVariant(a.phase), QVariant(a.balance),
          QVariant(a.initialBalance), QVariant(a.dayStartBalance), text(a.dayKey), text(a.status),
          QVariant(a.leverage), QVariant(a.profitTargetPct), QVariant(a.dailyLossPct),
          QVariant(a.maxLossPct), QVariant(a.createdAt), text(a.userId)})
        q.addBindValue(v);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

QList<SimTrade> SimStore::activeTrades() const
{
    QList<SimTrade> out;
    QSqlQuery q(db());
    if (q.exec(QStringLiteral("SELECT ") + kTradeColumns +
               QStringLiteral(
                   " FROM trades WHERE status IN ('OPEN', 'PENDING') ORDER BY created_at, id")))
        while (q.next())
            out.append(tradeFrom(q));
    return out;
}

QList<SimTrade> SimStore::closedTrades(const QString &accountId, int limit) const
{
    QList<SimTrade> out;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT ") + kTradeColumns +
              QStringLiteral(" FROM trades WHERE account_id = ? AND status = 'CLOSED'"
                             " ORDER BY closed_at DESC, id LIMIT ?"));
    q.addBindValue(accountId);
    q.addBindValue(limit);
    if (q.exec())
        while (q.next())
            out.append(tradeFrom(q));
    return out;
}

bool SimStore::saveTrade(const SimTrade &t)
{
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO trades (") + kTradeColumns +
        QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant &v : {text(t.id),
                              text(t.accountId),
                              text(t.symbol),
                              text(t.type),
                              text(t.orderKind),
                              text(t.status),
                              QVariant(t.lotSize),
                              QVariant(t.entryPrice),
                              QVariant(t.pendingPrice),
                              QVariant(t.stopLoss),
                              QVariant(t.takeProfit),
                              QVariant(t.commission),
                              QVariant(t.swap),
                              QVariant(t.pnl),
                              QVariant(t.margin),
                              QVariant(t.exitPrice),
                              text(t.closeReason),
                              text(t.comment),
                              QVariant(t.createdAt),
                              QVariant(t.closedAt),
                              QVariant(t.updatedAt)})
        q.addBindValue(v);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

QList<SimDrawing> SimStore::drawings(const QString &userId, const QString &symbol,
                                     const QString &accountId) const
{
    QList<SimDrawing> out;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT id, record, created_at FROM drawings WHERE user_id = ? AND"
                             " symbol = ? AND account_id = COALESCE(?, '')"
                             " ORDER BY created_at, id"));
    q.addBindValue(userId);
    q.addBindValue(symbol);
    q.addBindValue(accountId);
    if (q.exec()) {
        while (q.next()) {
            SimDrawing d;
            d.id = q.value(0).toString();
            d.userId = userId;
            d.symbol = symbol;
            d.accountId = accountId;
            d.record = QJsonDocument::fromJson(q.value(1).toByteArray()).object();
            d.toolType = d.record.value(QLatin1String("toolType")).toString();
            d.createdAt = q.value(2).toLongLong();
            out.append(d);
        }
    }
    return out;
}

int SimStore::drawingCount(const QString &userId) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM drawings WHERE user_id = ?"));
    q.addBindValue(userId);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

bool SimStore::insertDrawing(const SimDrawing &d)
{
    QSqlQuery q(db());
    // A drawing without an account is stored under '' (a null string binds as NULL).
    q.prepare(QStringLiteral("INSERT INTO drawings (id, user_id, account_id, symbol, tool_type,"
                             " record, created_at) VALUES (?, ?, COALESCE(?, ''), ?, ?, ?, ?)"));
    q.addBindValue(d.id);
    q.addBindValue(d.userId);
    q.addBindValue(d.accountId);
    q.addBindValue(d.symbol);
    q.addBindValue(d.toolType);
    q.addBindValue(QString::fromUtf8(QJsonDocument(d.record).toJson(QJsonDocument::Compact)));
    q.addBindValue(d.createdAt);
    return q.exec();
}

bool SimStore::deleteDrawing(const QString &userId, const QString &id)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM drawings WHERE id = ? AND user_id = ?"));
    q.addBindValue(id);
    q.addBindValue(userId);
    return q.exec() && q.numRowsAffected() > 0;
}
