#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A server on 127.0.0.1 that reads each HTTP request whole and then closes the connection
// without answering: the order request went out and the answer never came.
class DroppingServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DroppingServer)

public:
    explicit DroppingServer(QObject *parent = nullptr);

    bool listen();
    QString baseUrl() const;
    // Bodies of the requests received, in arrival order.
    const QList<QByteArray> &bodies() const { return m_bodies; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_bodies;
};
