#include "net/feedreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <chrono>

FeedReader::FeedReader(qint64 maxMessageBytes, QObject *parent)
    : QObject(parent), m_worker(new QObject)
{
    qRegisterMetaType<FeedReader::Message>();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, m_worker);
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);

    // Each of these runs on the socket's thread and sends its report to this object's.
    connect(m_socket, &QWebSocket::connected, m_worker, [this] {
        QMetaObject::invokeMethod(
            this, [this, attempt = m_socketAttempt] { emit connected(attempt); },
            Qt::QueuedConnection);
    });
    connect(m_socket, &QWebSocket::disconnected, m_worker, [this] {
        QMetaObject::invokeMethod(
            this,
            [this, attempt = m_socketAttempt, code = int(m_socket->closeCode())] {
                emit disconnected(attempt, code);
            },
            Qt::QueuedConnection);
    });
    connect(
        m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_worker, [this] {
            const quint64 attempt = m_socketAttempt;
            QMetaObject::invokeMethod(
                this,
                [this, attempt, error = m_socket->errorString()] { emit failed(attempt, error); },
                Qt::QueuedConnection);
            // An upgrade refused with an HTTP error over a kept-alive connection leaves the
            // socket connecting for good, with no disconnection to drive the retry. End the
            // attempt (once the socket has finished reporting) so that the back-off goes on.
            const auto between = [this] {
                const QAbstractSocket::SocketState state = m_socket->state();
                return state != QAbstractSocket::ConnectedState &&
                       state != QAbstractSocket::UnconnectedState;
            };
            if (!between())
                return;
            QTimer::singleShot(0, m_worker, [this, attempt, between] {
                // The socket may have gone with its reader meanwhile.
                if (m_socket && attempt == m_socketAttempt && between())
                    m_socket->abort();
            });
        });
    connect(m_socket, &QWebSocket::textMessageReceived, m_worker,
            [this](const QString &text) { deliver(text); });

    m_thread.setObjectName(QStringLiteral("feed reader"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

FeedReader::~FeedReader()
{
    // The socket goes on its own thread, silently: its last reports must not reach a
    // half-destroyed owner, and reports still queued for this object go with it.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_socket->disconnect(m_worker);
            m_socket->abort();
            delete m_socket;
            m_socket = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

template <typename F> void FeedReader::onThread(F &&f)
{
    QMetaObject::invokeMethod(m_worker, std::forward<F>(f), Qt::QueuedConnection);
}

void FeedReader::open(const QUrl &url, quint64 attempt)
{
    onThread([this, url, attempt] {
        // Whatever the dropped connection still reports carries its own attempt.
        m_socket->abort();
        m_socketAttempt = attempt;
        m_socket->open(url);
    });
}

void FeedReader::close()
{
    onThread([this] {
        const QAbstractSocket::SocketState state = m_socket->state();
        if (state == QAbstractSocket::ConnectedState)
            m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        else if (state != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    });
}

void FeedReader::abortAttempt()
{
    onThread([this] {
        // The connection came after all; its report is on its way.
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        // A socket that never left the unconnected state has nothing to report.
        const bool idle = m_socket->state() == QAbstractSocket::UnconnectedState;
        m_socket->abort();
        if (idle)
            QMetaObject::invokeMethod(
                this,
                [this, attempt = m_socketAttempt] {
                    emit disconnected(attempt, QWebSocketProtocol::CloseCodeNormal);
                },
                Qt::QueuedConnection);
    });
}

void FeedReader::abort()
{
    onThread([this] { m_socket->abort(); });
}

void FeedReader::sendText(const QString &text)
{
    onThread([this, text] {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendTextMessage(text);
    });
}

void FeedReader::deliver(const QString &text)
{
    const qint64 arrivedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    freeDelivered();
    const QByteArray utf8 = text.toUtf8();
    Message read = parse(utf8, m_socketAttempt, &m_lastPrices);
    read.bytes = utf8.size();
    read.arrivedNs = arrivedNs;
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(read)]() mutable {
            emit messageRead(message);
            const QMutexLocker locker(&m_deliveredLock);
            m_delivered.append(std::move(message));
        },
        Qt::QueuedConnection);
}

void FeedReader::freeDelivered()
{
    QList<Message> delivered;
    {
        const QMutexLocker locker(&m_deliveredLock);
        delivered.swap(m_delivered);
    }
}

FeedReader::Message FeedReader::parse(const QByteArray &utf8, quint64 tag,
                                      PriceSanity::LastPrices *last)
{
    Message read;
    read.tag = tag;
    read.message = QJsonDocument::fromJson(utf8).object();
    read.type = read.message.value(QLatin1String("type")).toString();
    if (read.type == u"price_update") {
        read.quotes = readQuotes(PriceSanity::usableQuotes(
            read.message.value(QLatin1String("data")).toObject(), &read.ignored, last));
    } else if (read.type == u"trades_update") {
        read.profits = TradeProfit::readAll(read.message.value(QLatin1String("data")).toArray());
    } else if (read.type == u"hello") {
        // The greeting's prices are the first of each symbol; they pass the same check.
        const QJsonObject prices = read.message.value(QLatin1String("prices")).toObject();
        const QJsonObject usable = PriceSanity::usableQuotes(prices, &read.ignored, last);
        // A quote may have lost a side only: the map keeps its size then.
        if (!read.ignored.isEmpty())
            read.message.insert(QLatin1String("prices"), usable);
        read.hello = FeedHello::read(read.message);
    } else if (read.type == u"orders_changed") {
        read.orders = OrdersChange::read(read.message);
    } else if (read.type == u"account_update") {
        read.account = AccountUpdate::read(read.message);
    }
    return read;
}
