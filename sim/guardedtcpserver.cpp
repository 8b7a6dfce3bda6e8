#include "sim/guardedtcpserver.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <sys/resource.h>

namespace {

// Longer request heads than this are refused: no client of ours sends one.
constexpr qsizetype kMaxHeadBytes = qsizetype{64} * 1024;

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

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// The value of a header (name in lower case) in a request head, trimmed; empty when absent.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == name)
            return lines.at(i).mid(colon + 1).trimmed();
    }
    return {};
}

bool hasToken(const QByteArray &value, const QByteArray &token)
{
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().toLower() == token)
            return true;
    return false;
}

int descriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INT_MAX / 2;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX / 2));
}

} // namespace

struct GuardedTcpServer::Connection
{
    enum Phase
    {
        Head,     // reading request headers, against the header time-out
        Body,     // headers complete, the body still coming, against the body time-out
        Handling, // the request complete, the answer not yet written
        Idle,     // answered, kept alive, against the idle time-out
        Upgraded, // a feed connection: no more limits here
        Closing   // refused or cut: whatever still comes is dropped
    };

    QPointer<QTcpSocket> socket;
    QHostAddress peer;
    Phase phase = Head;
    qint64 received = 0;
    QByteArray head;
    qint64 bodyLeft = 0;     // bytes of a sized body still to come
    bool chunked = false;    // a chunked body, complete at its last chunk
    QByteArray chunkTail;    // the last bytes of a chunked body
    qint64 waitingSince = 0; // since when the server waits on this client
    QTimer *timer = nullptr;

    bool keepsServerWaiting() const { return phase == Head || phase == Body || phase == Idle; }
};

GuardedTcpServer::GuardedTcpServer(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits),
      m_maxConnections(limits.maxConnections > 0
                           ? limits.maxConnections
                           : std::max(8, descriptorLimit() - kReservedDescriptors))
{
    connect(this, &QTcpServer::acceptError, this, &GuardedTcpServer::onAcceptError);
}

GuardedTcpServer::~GuardedTcpServer() = default;

int GuardedTcpServer::connectionsOf(const QHostAddress &peer) const
{
    int n = 0;
    for (const auto &c : m_open)
        n +=
            c->socket && c->socket->state() != QAbstractSocket::UnconnectedState && c->peer == peer;
    return n;
}

void GuardedTcpServer::prune()
{
    // A connection handed to the feed loses every signal of its socket to the feed's own
    // handling, so ended connections are found by looking, not by being told.
    m_open.removeIf([](const std::shared_ptr<Connection> &c) {
        return !c->socket || c->socket->state() == QAbstractSocket::UnconnectedState ||
               c->phase == Connection::Closing;
    });
}

bool GuardedTcpServer::evictStalest()
{
    prune();
    const auto stalest = std::min_element(
        m_open.begin(), m_open.end(),
        [](const std::shared_ptr<Connection> &a, const std::shared_ptr<Connection> &b) {
            if (a->keepsServerWaiting() != b->keepsServerWaiting())
                return a->keepsServerWaiting();
            return a->waitingSince < b->waitingSince;
        });
    if (stalest == m_open.end() || !(*stalest)->keepsServerWaiting())
        return false;
    const std::shared_ptr<Connection> victim = *stalest;
    m_open.erase(stalest);
    victim->phase = Connection::Closing;
    victim->socket->abort();
    return true;
}

void GuardedTcpServer::onAcceptError(QAbstractSocket::SocketError)
{
    // Out of descriptors after all (the reserve went elsewhere): the server stopped accepting.
    // Make room and take up accepting again, or it stays deaf for good.
    int evicted = 0;
    while (evicted < 8 && evictStalest())
        ++evicted;
    QTimer::singleShot(evicted > 0 ? 0 : 100, this, [this] { resumeAccepting(); });
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    prune();
    const QHostAddress peer = socket->peerAddress();
    const bool full = static_cast<int>(m_open.size()) >= m_maxConnections && !evictStalest();
    const bool greedy =
        m_limits.maxConnectionsPerPeer > 0 && connectionsOf(peer) >= m_limits.maxConnectionsPerPeer;
    if (full || greedy) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        answerAndClose(socket,
                       greedy ? plainAnswer(503, "Service Unavailable",
                                            "Too many connections from this address")
                              : plainAnswer(503, "Service Unavailable", "Too many connections"));
        return;
    }
    auto state = std::make_shared<Connection>();
    state->socket = socket;
    state->peer = peer;
    state->waitingSince = monotonicMs();
    m_open.append(state);
    guard(socket, state);
    addPendingConnection(socket);
}

void GuardedTcpServer::guard(QTcpSocket *socket, const std::shared_ptr<Connection> &state)
{
    using Phase = Connection::Phase;
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    state->timer = timer;
    // Only a started request is answered 408. A connection that has sent nothing yet is closed
    // without a word, like an idle one: a client may be writing its request at that very moment,
    // and a bare close lets it resend on a new connection, where a 408 would read as the answer.
    connect(timer, &QTimer::timeout, socket, [socket, state] {
        if (state->phase == Phase::Head && !state->head.isEmpty()) {
            state->phase = Phase::Closing;
            answerAndClose(socket,
                           plainAnswer(408, "Request Timeout", "Request headers not complete"));
        } else if (state->phase == Phase::Body) {
            state->phase = Phase::Closing;
            answerAndClose(socket,
                           plainAnswer(408, "Request Timeout", "Request body not complete"));
        } else if (state->phase == Phase::Head || state->phase == Phase::Idle) {
            socket->disconnectFromHost();
        }
    });
    timer->start(m_limits.headerTimeoutMs);

    // Connected before the HTTP layer's own handler, so this runs first on every read and sees
    // the new data still unread: the HTTP layer consumes everything it is given.
    const Limits limits = m_limits;
    auto refuse = [socket, state](const QByteArray &answer) {
        state->phase = Phase::Closing;
        state->timer->stop();
        socket->readAll(); // the HTTP layer reads after this and must find nothing
        answerAndClose(socket, answer);
    };
    auto headComplete = [state, limits, refuse](const QByteArray &head, const QByteArray &rest) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (!headerValue(lines, "upgrade").toLower().contains("websocket")) {
            state->chunked = headerValue(lines, "transfer-encoding").toLower().contains("chunked");
            state->bodyLeft = headerValue(lines, "content-length").toLongLong() - rest.size();
            state->chunkTail = rest.right(5);
            const bool complete =
                state->chunked ? state->chunkTail.endsWith("0\r\n\r\n") : state->bodyLeft <= 0;
            state->phase = complete ? Phase::Handling : Phase::Body;
            if (!complete)
                state->timer->start(limits.bodyTimeoutMs);
            return;
        }
        // The socket layer waits for a handshake it cannot complete, without a time limit, so
        // only a complete one on the feed path goes through.
        const QByteArray target = requestLine.value(1);
        const QByteArray path =
            target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        if (requestLine.value(0) != "GET" || path != limits.feedPath)
            return refuse(
                plainAnswer(400, "Bad Request",
                            "WebSocket upgrades are served on " + limits.feedPath + " only"));
        if (requestLine.value(2) != "HTTP/1.1" || headerValue(lines, "host").isEmpty() ||
            !hasToken(headerValue(lines, "connection"), "upgrade") ||
            headerValue(lines, "sec-websocket-key").isEmpty() ||
            headerValue(lines, "sec-websocket-version") != "13" || !rest.isEmpty() ||
            headerValue(lines, "content-length").toLongLong() > 0)
            return refuse(plainAnswer(400, "Bad Request", "Malformed WebSocket upgrade"));
        state->phase = Phase::Upgraded;
    };
    connect(socket, &QTcpSocket::readyRead, socket, [socket, state, limits, headComplete] {
        if (state->phase == Phase::Upgraded)
            return;
        if (state->phase == Phase::Closing) {
            socket->readAll();
            return;
        }
        const QByteArray data = socket->peek(socket->bytesAvailable());
        state->received += data.size();
        if (state->received > limits.maxRequestBytes) {
            state->phase = Phase::Closing;
            socket->write(plainAnswer(413, "Payload Too Large", "Request body too large"));
            socket->flush();
            socket->abort();
            return;
        }
        if (state->phase == Phase::Idle) {
            state->phase = Phase::Head;
            state->head.clear();
            state->waitingSince = monotonicMs();
            state->timer->start(limits.headerTimeoutMs);
        }
        if (state->phase == Phase::Body) {
            state->bodyLeft -= data.size();
            state->chunkTail = QByteArray(state->chunkTail + data).right(5);
            if (state->chunked ? state->chunkTail.endsWith("0\r\n\r\n") : state->bodyLeft <= 0) {
                state->timer->stop();
                state->phase = Phase::Handling;
            }
            return;
        }
        if (state->phase != Phase::Head)
            return;
        state->head += data;
        const qsizetype end = state->head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (state->head.size() > kMaxHeadBytes) {
                state->phase = Phase::Closing;
                answerAndClose(socket, plainAnswer(431, "Request Header Fields Too Large",
                                                   "Request headers too large"));
            }
            return;
        }
        state->timer->stop();
        const QByteArray head = state->head.left(end);
        const QByteArray rest = state->head.mid(end + 4);
        state->head.clear();
        headComplete(head, rest);
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, state, limits] {
        state->received = 0;
        if (state->phase != Phase::Handling || socket->bytesToWrite() > 0)
            return;
        if (limits.closeAfterAnswer) {
            state->phase = Phase::Closing;
            socket->disconnectFromHost();
            return;
        }
        state->phase = Phase::Idle;
        state->waitingSince = monotonicMs();
        state->timer->start(limits.idleTimeoutMs);
    });
}
