#include "sim/feedhub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QWebSocket>

namespace {

constexpr qint64 kMaxIncomingMessage = qint64{64} * 1024;

QString peerText(const QWebSocket *s)
{
    return s->peerAddress().toString() + u':' + QString::number(s->peerPort());
}

} // namespace

FeedHub::FeedHub(HelloFn hello, RowsFn rows, LogFn log, QObject *parent)
    : QObject(parent), m_hello(std::move(hello)), m_rows(std::move(rows)), m_log(std::move(log)),
      m_encode([](const QJsonObject &message) {
          return QJsonDocument(message).toJson(QJsonDocument::Compact);
      })
{
    m_tradesTimer.setInterval(1000);
    connect(&m_tradesTimer, &QTimer::timeout, this, &FeedHub::sendTrades);
    m_tradesTimer.start();
}

void FeedHub::addClient(std::unique_ptr<QWebSocket> owned, const QString &userId)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
    m_clients.append(Client{socket, userId});
    m_log(
        QStringLiteral("FEED connect %1 (%2 clients)").arg(peerText(socket)).arg(m_clients.size()));

    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        // Only the ping is a message of the terminal; anything else is ignored.
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (o.value(QLatin1String("type")).toString() == QLatin1String("ping"))
            socket->sendTextMessage(QString::fromUtf8(
                m_encode(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}})));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket]() { remove(socket); });

    socket->sendTextMessage(QString::fromUtf8(m_encode(m_hello())));
}

void FeedHub::refuse(std::unique_ptr<QWebSocket> owned, int code, const QString &reason)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    m_log(QStringLiteral("FEED refused %1: %2").arg(peerText(socket), reason));
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    // A client that never answers the close handshake is cut off.
    QTimer::singleShot(2000, socket, [socket]() { socket->abort(); });
}

void FeedHub::remove(QWebSocket *socket)
{
    for (qsizetype i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i).socket == socket) {
            m_clients.removeAt(i);
            m_log(QStringLiteral("FEED disconnect %1 (%2 clients)")
                      .arg(peerText(socket))
                      .arg(m_clients.size()));
            break;
        }
    }
    socket->deleteLater();
}

void FeedHub::broadcast(const QByteArray &text)
{
    const QString message = QString::fromUtf8(text);
    // A failing send may disconnect, and so change the list, before the loop ends.
    const QList<Client> clients = m_clients;
    for (const Client &c : clients)
        c.socket->sendTextMessage(message);
}

void FeedHub::sendToUser(const QString &userId, const QJsonObject &message)
{
    QString text;
    const QList<Client> clients = m_clients;
    for (const Client &c : clients) {
        if (c.userId != userId)
            continue;
        if (text.isEmpty())
            text = QString::fromUtf8(m_encode(message));
        c.socket->sendTextMessage(text);
    }
}

void FeedHub::dropAll(bool abort)
{
    const QList<Client> clients = m_clients;
    for (const Client &c : clients) {
        if (abort)
            c.socket->abort();
        else
            c.socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                            QStringLiteral("Server restarting"));
    }
}

void FeedHub::sendTrades()
{
    QSet<QString> users;
    for (const Client &c : std::as_const(m_clients))
        users.insert(c.userId);
    // Users without open positions get nothing: their terminals have no profit to update.
    for (const QString &u : std::as_const(users)) {
        const QJsonArray rows = m_rows(u);
        if (!rows.isEmpty())
            sendToUser(u, QJsonObject{{QStringLiteral("type"), QStringLiteral("trades_update")},
                                      {QStringLiteral("data"), rows}});
    }
}
