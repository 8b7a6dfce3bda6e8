#include "sim/guardedtcpserver.h"

#include <QTcpSocket>

#include <memory>

GuardedTcpServer::GuardedTcpServer(qint64 limitBytes, QObject *parent)
    : QTcpServer(parent), m_limit(limitBytes)
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Connected before the HTTP layer's own handler, so this runs first on every read; the
    // HTTP layer consumes everything it is given, so bytesAvailable() is the new data.
    auto received = std::make_shared<qint64>(0);
    const qint64 limit = m_limit;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, received, limit]() {
        *received += socket->bytesAvailable();
        if (*received <= limit)
            return;
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\nContent-Length: 36\r\n\r\n"
                      "{\"message\":\"Request body too large\"}");
        socket->flush();
        socket->abort();
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [received]() { *received = 0; });
    addPendingConnection(socket);
}
