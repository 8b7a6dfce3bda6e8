#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256 password hashes in the form "pbkdf2-sha256$iterations$salt$hash"
// (salt and hash in base64), and the random session tokens with their stored digests.
namespace PasswordHash {

QString hash(const QString &password, int iterations);
bool verify(const QString &password, const QString &stored);

// 32 random bytes, base64url without padding: what a client gets as its session token.
QString newToken();
// What the database keeps of a token: its SHA-256 in hexadecimal.
QString tokenDigest(const QString &token);

} // namespace PasswordHash
