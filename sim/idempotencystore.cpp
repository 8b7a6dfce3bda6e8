#include "sim/idempotencystore.h"

IdempotencyStore::IdempotencyStore(qint64 ttlMs, qsizetype maxKeysPerUser)
    : m_ttlMs(ttlMs), m_maxKeys(maxKeysPerUser < 1 ? 1 : maxKeysPerUser)
{
}

void IdempotencyStore::expire(UserKeys &keys, qint64 nowMs) const
{
    // Keys are appended in time order, so the expired ones are all at the front.
    while (!keys.order.empty()) {
        const auto it = keys.entries.constFind(keys.order.front());
        if (it != keys.entries.cend() && nowMs - it->storedMs < m_ttlMs)
            break;
        keys.entries.remove(keys.order.front());
        keys.order.pop_front();
    }
}

std::optional<IdempotencyStore::Answer> IdempotencyStore::find(const QString &userId,
                                                               const QByteArray &key, qint64 nowMs)
{
    const auto user = m_users.find(userId);
    if (user == m_users.end())
        return std::nullopt;
    expire(*user, nowMs);
    if (user->order.empty()) {
        m_users.erase(user);
        return std::nullopt;
    }
    const auto it = user->entries.constFind(key);
    if (it == user->entries.cend())
        return std::nullopt;
    return it->answer;
}

void IdempotencyStore::remember(const QString &userId, const QByteArray &key, const Answer &answer,
                                qint64 nowMs)
{
    UserKeys &keys = m_users[userId];
    expire(keys, nowMs);
    if (keys.entries.contains(key))
        return;
    while (static_cast<qsizetype>(keys.order.size()) >= m_maxKeys) {
        keys.entries.remove(keys.order.front());
        keys.order.pop_front();
    }
    keys.entries.insert(key, Entry{answer, nowMs});
    keys.order.push_back(key);
}

qsizetype IdempotencyStore::keyCount(const QString &userId) const
{
    const auto it = m_users.constFind(userId);
    return it == m_users.cend() ? 0 : it->entries.size();
}
