#include "sim/guardedtcpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Longer request heads than this are refused: no client of ours sends one.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

QByteArray plainAnswer(int status, const QByteArray &reason, const QByteArray &message)
{
    const QByteArray body = "{\"message\":\"" + message + "\"}";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void answerAndClose(QTcpSocket *socket, const QByteArray &answer)
{
    socket->write(answer);
    socket->flush();
    socket->disconnectFromHost();
    // A peer that does not read its answer must not keep the connection either.
    QPointer<QTcpSocket> target(socket);
    QTimer::singleShot(2000, socket, [target] {
        if (target)
            target->abort();
    });
}

struct ConnectionState
{
    enum Phase
    {
        Head,     // reading request headers, against the header time-out
        Handling, // headers complete, the answer not yet written
        Idle,     // answered, kept alive, against the idle time-out
        Upgraded  // a feed connection: no more limits here
    };
    Phase phase = Head;
    qint64 received = 0;
    QByteArray head;
};

} // namespace

GuardedTcpServer::GuardedTcpServer(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits)
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    if (m_limits.maxConnectionsPerPeer > 0 &&
        m_perPeer.value(peer) >= m_limits.maxConnectionsPerPeer) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        answerAndClose(socket, plainAnswer(503, "Service Unavailable",
                                           "Too many connections from this address"));
        return;
    }
    ++m_perPeer[peer];
    connect(socket, &QObject::destroyed, this, [this, peer] {
        if (--m_perPeer[peer] <= 0)
            m_perPeer.remove(peer);
    });
    guard(socket);
    addPendingConnection(socket);
}

void GuardedTcpServer::guard(QTcpSocket *socket)
{
    auto state = std::make_shared<ConnectionState>();
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    // Only a started request is answered 408. A connection that has sent nothing yet is closed
    // without a word, like an idle one: a client may be writing its request at that very moment,
    // and a bare close lets it resend on a new connection, where a 408 would read as the answer.
    connect(timer, &QTimer::timeout, socket, [socket, state] {
        if (state->phase == ConnectionState::Head && !state->head.isEmpty())
            answerAndClose(socket,
                           plainAnswer(408, "Request Timeout", "Request headers not complete"));
        else if (state->phase == ConnectionState::Head || state->phase == ConnectionState::Idle)
            socket->disconnectFromHost();
    });
    timer->start(m_limits.headerTimeoutMs);

    // Connected before the HTTP layer's own handler, so this runs first on every read and sees
    // the new data still unread: the HTTP layer consumes everything it is given.
    const Limits limits = m_limits;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, state, timer, limits] {
        if (state->phase == ConnectionState::Upgraded)
            return;
        const QByteArray data = socket->peek(socket->bytesAvailable());
        state->received += data.size();
        if (state->received > limits.maxRequestBytes) {
            socket->write(plainAnswer(413, "Payload Too Large", "Request body too large"));
            socket->flush();
            socket->abort();
            return;
        }
        if (state->phase == ConnectionState::Idle) {
            state->phase = ConnectionState::Head;
            state->head.clear();
            timer->start(limits.headerTimeoutMs);
        }
        if (state->phase != ConnectionState::Head)
            return;
        state->head += data;
        const qsizetype end = state->head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (state->head.size() > kMaxHeadBytes)
                answerAndClose(socket, plainAnswer(431, "Request Header Fields Too Large",
                                                   "Request headers too large"));
            return;
        }
        timer->stop();
        const QByteArray head = state->head.left(end).toLower();
        state->head.clear();
        state->phase = head.contains("\nupgrade: websocket") || head.contains("\nupgrade:websocket")
                           ? ConnectionState::Upgraded
                           : ConnectionState::Handling;
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, state, timer, limits] {
        state->received = 0;
        if (state->phase == ConnectionState::Handling && socket->bytesToWrite() == 0) {
            state->phase = ConnectionState::Idle;
            timer->start(limits.idleTimeoutMs);
        }
    });
}
