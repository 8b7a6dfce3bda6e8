#pragma once

#include <QString>
#include <QtGlobal>

// The diagnostic log: a plain-text trace of start-up and of every toolkit message, in
// "korvane-terminal.log" inside the private temporary folder. Independent of the Journal.

// Appends "HH:mm:ss.zzz  message" as one line. The file is opened and closed for every line so
// that it is complete at any moment; a file that cannot be opened loses the line silently.
// Session tokens in the message are masked first. A log that has reached its size limit is
// kept as "korvane-terminal.log.1" (replacing an older one) and the log starts again.
void appendLog(const QString &message);

// The size limit, 8 MiB unless set (tests make it small).
qint64 diagnosticLogLimit();
void setDiagnosticLogLimit(qint64 bytes);

// The toolkit's message handler: writes "[qt:<type>] <text>" through appendLog and nothing else.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The text with bearer tokens, "token=" query values and JSON "token" members masked.
QString redactSecrets(const QString &text);

// Full path of the log file (empty when there is no private temporary folder).
QString diagnosticLogPath();
