#include "orderfixtures.h"

#include <QJsonDocument>
#include <QTcpSocket>

#include <memory>

DroppingServer::DroppingServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray &line : buffer->left(headerEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                m_bodies.append(buffer->mid(headerEnd + 4, length));
                buffer->clear();
                socket->close();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool DroppingServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString DroppingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QList<QJsonObject> sampleSymbols()
{
    return {
        QJsonObject{{QStringLiteral("name"), QStringLiteral("EURUSD")},
                    {QStringLiteral("description"), QStringLiteral("Euro vs US Dollar")},
                    {QStringLiteral("digits"), 5},
                    {QStringLiteral("contractSize"), 100000}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("XAUUSD")},
                    {QStringLiteral("description"), QStringLiteral("Gold vs US Dollar")},
                    {QStringLiteral("digits"), 2},
                    {QStringLiteral("contractSize"), QStringLiteral("100")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("BTCUSD")},
                    {QStringLiteral("description"), QStringLiteral("Bitcoin")}},
    };
}

QString bodyDifference(const QJsonObject &actual, const QJsonObject &expected)
{
    const auto text = [](const QJsonValue &value) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
                                     .toJson(QJsonDocument::Compact));
    };
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!actual.contains(it.key()))
            return u"missing member " + it.key();
        if (actual.value(it.key()) != it.value())
            return u"member " + it.key() + u" is " + text(actual.value(it.key())) + u", expected " +
                   text(it.value());
    }
    for (auto it = actual.constBegin(); it != actual.constEnd(); ++it) {
        if (!expected.contains(it.key()))
            return u"unexpected member " + it.key();
    }
    return QString();
}
