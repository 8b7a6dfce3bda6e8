#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QWebSocket;

// The live feed's connected clients: greeting, price updates, per-user events, pings, and the
// fault hooks that drop connections or send raw frames.
class FeedHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedHub)

public:
    using HelloFn = std::function<QJsonObject()>;
    using RowsFn = std::function<QJsonArray(const QString &userId)>;
    using LogFn = std::function<void(const QString &line)>;
    using EncodeFn = std::function<QByteArray(const QJsonObject &message)>;

    FeedHub(HelloFn hello, RowsFn rows, LogFn log, QObject *parent = nullptr);

    void addClient(std::unique_ptr<QWebSocket> socket, const QString &userId);
    // Closes a socket at once with a policy or try-again code and forgets it.
    void refuse(std::unique_ptr<QWebSocket> socket, int code, const QString &reason);

    void broadcast(const QByteArray &text);
    void sendToUser(const QString &userId, const QJsonObject &message);
    void dropAll(bool abort);
    int clientCount() const { return static_cast<int>(m_clients.size()); }

    void setTradesInterval(int ms) { m_tradesTimer.setInterval(ms); }
    // How messages built here are written (compact JSON unless set).
    void setEncoder(EncodeFn encode) { m_encode = std::move(encode); }

private:
    struct Client
    {
        QWebSocket *socket = nullptr;
        QString userId;
    };

    void remove(QWebSocket *socket);
    void sendTrades();

    HelloFn m_hello;
    RowsFn m_rows;
    LogFn m_log;
    EncodeFn m_encode;
    QList<Client> m_clients;
    QTimer m_tradesTimer;
};
