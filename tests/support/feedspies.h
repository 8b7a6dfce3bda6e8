#pragma once

#include <QList>
#include <QSignalSpy>
#include <QStringList>

// Readers of the spies the feed suites put on WsClient's signals.

// The messages of logMessage(source, message), in order.
inline QStringList messagesOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(1).toString();
    return out;
}

// The announced waits of disconnected(retryInSeconds), in order.
inline QList<int> retriesOf(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}
