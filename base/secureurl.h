#pragma once

#include <QString>
#include <QUrl>

// The addresses the terminal takes from outside (the public configuration's server, an update
// feed's release page) only in their safe form: HTTPS, or plain HTTP to this machine only.

// "localhost", or an address of the loopback network (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// A valid address with a host whose scheme is "https", or "http" with a loopback host (case of
// the scheme aside).
bool isSecureUrl(const QUrl &url);
