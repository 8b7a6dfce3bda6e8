#pragma once

#include <QString>

#include <optional>

// The platform's protected credential store (Secret Service on Linux, the credential manager
// on Windows) holding the one remembered session token. Calls block in a local event loop for
// at most a few seconds. There is no plain-text fallback: when no store is reachable, nothing
// is remembered and one diagnostic log line says so.
class CredentialStore final
{
public:
    CredentialStore(QString service, QString key);

    // The stored secret; std::nullopt when there is none or the store cannot be reached.
    std::optional<QString> read();
    bool write(const QString &secret);
    bool remove();

    // False once a call found no credential store.
    bool available() const { return m_available; }

private:
    enum class Outcome
    {
        Done,
        NotFound,
        Unavailable
    };
    Outcome run(int operation, const QString &secret, QString *result);
    void noteUnavailable(const QString &why);

    QString m_service;
    QString m_key;
    bool m_available = true;
    bool m_reported = false;
};
