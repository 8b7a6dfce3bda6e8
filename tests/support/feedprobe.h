#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

// A feed client for the simulator tests: collects every text frame as JSON.
class FeedProbe final
{
public:
    explicit FeedProbe(const QString &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &t) {
                             raw.append(t);
                             messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
                         });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this]() { closed = true; });
        // The --tls tests use a self-signed certificate of their own.
        QObject::connect(&socket, &QWebSocket::sslErrors, &socket,
                         [this]() { socket.ignoreSslErrors(); });
        socket.open(QUrl(url));
    }
    Q_DISABLE_COPY_MOVE(FeedProbe)

    bool feedUrlIsSecure() const { return socket.requestUrl().scheme() == QLatin1String("wss"); }

    // Waits for a message of the type after `from`; its index or -1.
    int waitFor(const QString &type, int timeoutMs = 5000, int from = 0)
    {
        int found = -1;
        (void)QTest::qWaitFor(
            [&]() {
                for (int i = from; i < messages.size(); ++i)
                    if (messages.at(i).value(QLatin1String("type")).toString() == type) {
                        found = i;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    QStringList raw;
    bool closed = false;
};
