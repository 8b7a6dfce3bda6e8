#pragma once

#include <QString>

// Asks the platform's public configuration for the trading server address and adopts it when
// it differs from the stored one. Blocks start-up in a local event loop for at most
// publicConfigTimeoutMs; a failure is logged and leaves the stored address.
void fetchPublicConfig();

inline constexpr int publicConfigTimeoutMs = 3000;

// The adoption rule on an answer body: the trimmed "settings.terminalServerUrl" when it is
// non-empty, differs from the stored address and is a secure one (isSecureUrl: "https://", or
// "http://" to a loopback host, or no scheme, which means https), else an empty string. An
// address refused only for not being secure is given in refused.
QString adoptedServerUrl(const QByteArray &body, const QString &storedUrl,
                         QString *refused = nullptr);
