#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <memory>

// A TCP server that keeps slow, idle and greedy clients from starving the others, in front of
// the HTTP layer (which buffers whole requests and keeps connections without a time limit):
// - a connection whose request sends more than maxRequestBytes before the answer is cut, so an
//   endless body cannot fill the memory (smaller oversized bodies still reach the router and get
//   a 413 with a message);
// - request headers not complete within headerTimeoutMs close the connection (408, or no
//   answer when nothing of a request came), and so does a body not complete within
//   bodyTimeoutMs after its headers (408);
// - a WebSocket upgrade is let through only as a well-formed handshake on feedPath; any other
//   request that asks for one is answered 400 (the socket layer would wait for ever on it);
// - a kept-alive connection idle for idleTimeoutMs after an answer is closed (at once after
//   the answer with closeAfterAnswer);
// - with maxConnectionsPerPeer above 0, a peer address beyond that many open connections is
//   answered 503 and closed;
// - open connections stay below the process's descriptor limit, less a reserve for the rest of
//   the server: at the cap, the connection that has kept the server waiting longest (for its
//   request or its next one) is closed to make room, so that a new client, such as a health
//   check or the feed, is still served.
// Feed connections are left alone once their upgrade is through.
class GuardedTcpServer final : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuardedTcpServer)

public:
    struct Limits
    {
        qint64 maxRequestBytes = qint64{16} * 1024 * 1024;
        int headerTimeoutMs = 10000;
        int bodyTimeoutMs = 10000;
        int idleTimeoutMs = 60000;
        int maxConnectionsPerPeer = 0; // 0: no cap
        int maxConnections = 0;        // 0: the descriptor limit less the reserve
        bool closeAfterAnswer = false;
        QByteArray feedPath = "/ws/terminal";
    };

    // Descriptors kept free of client connections: the database, its journal, timers, logs.
    static constexpr int kReservedDescriptors = 64;

    explicit GuardedTcpServer(const Limits &limits, QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    int connectionsOf(const QHostAddress &peer) const;
    int maxConnections() const { return m_maxConnections; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;

    void guard(QTcpSocket *socket, const std::shared_ptr<Connection> &state);
    void prune();
    bool evictStalest();
    void onAcceptError(QAbstractSocket::SocketError error);

    Limits m_limits;
    int m_maxConnections = 0;
    QList<std::shared_ptr<Connection>> m_open;
};
