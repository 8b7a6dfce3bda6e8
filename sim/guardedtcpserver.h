#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

// A TCP server that keeps slow, idle and greedy clients from starving the others, in front of
// the HTTP layer (which buffers whole requests and keeps connections without a time limit):
// - a connection whose request sends more than maxRequestBytes before the answer is cut, so an
//   endless body cannot fill the memory (smaller oversized bodies still reach the router and get
//   a 413 with a message);
// - request headers not complete within headerTimeoutMs close the connection (408, or no
//   answer when nothing of a request came);
// - a kept-alive connection idle for idleTimeoutMs after an answer is closed;
// - with maxConnectionsPerPeer above 0, a peer address beyond that many open connections is
//   answered 503 and closed.
// Feed connections are left alone once their upgrade request is complete.
class GuardedTcpServer final : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuardedTcpServer)

public:
    struct Limits
    {
        qint64 maxRequestBytes = 16 * 1024 * 1024;
        int headerTimeoutMs = 10000;
        int idleTimeoutMs = 60000;
        int maxConnectionsPerPeer = 0; // 0: no cap
    };

    explicit GuardedTcpServer(const Limits &limits, QObject *parent = nullptr);

    int connectionsOf(const QHostAddress &peer) const { return m_perPeer.value(peer); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void guard(QTcpSocket *socket);

    Limits m_limits;
    QHash<QHostAddress, int> m_perPeer;
};
