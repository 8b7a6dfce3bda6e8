#include "net/wsclient.h"

#include "app/diagnosticlog.h"
#include "app/settingsstore.h"
#include "net/pricesanity.h"

#include <QJsonDocument>

namespace {

const QString networkSource = QStringLiteral("Network");
const QString pingText = QStringLiteral("{\"type\":\"ping\"}");

} // namespace

WsClient::WsClient(QObject *parent)
    : QObject(parent), socket(QString(), QWebSocketProtocol::Version13)
{
    pingTimer.setInterval(m_timings.pingIntervalMs);
    socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    m_handshakeTimer.setSingleShot(true);
    m_pongTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);

    connect(&socket, &QWebSocket::connected, this, &WsClient::onConnected);
    connect(&socket, &QWebSocket::disconnected, this, &WsClient::onDisconnected);
    connect(&socket, &QWebSocket::textMessageReceived, this, &WsClient::onTextMessage);
    connect(&m_reader, &FeedReader::messageRead, this, &WsClient::onMessageRead);
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &WsClient::onSocketError);
    // Certificate errors are never ignored: the handshake fails, the error handler reports the
    // reason and the disconnection drives the retry as for any other failure.
    connect(&pingTimer, &QTimer::timeout, this, &WsClient::sendPing);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &WsClient::onHandshakeTimeout);
    connect(&m_pongTimer, &QTimer::timeout, this, &WsClient::onPongTimeout);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (wantConnected && socket.state() != QAbstractSocket::ConnectedState)
            open();
    });
}

WsClient::~WsClient()
{
    // The socket outlives the other members during destruction; its last notifications must
    // not reach a half-destroyed client.
    wantConnected = false;
    socket.disconnect(this);
    socket.abort();
}

void WsClient::setTimings(const Timings &timings)
{
    m_timings = timings;
    pingTimer.setInterval(m_timings.pingIntervalMs);
}

bool WsClient::isConnected() const
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

QString WsClient::feedAddress(const QString &serverUrl)
{
    QString address = serverUrl;
    if (address.startsWith(u"https://"))
        address.replace(0, 8, QStringLiteral("wss://"));
    else if (address.startsWith(u"http://"))
        address.replace(0, 7, QStringLiteral("ws://"));
    return address + u"/ws/terminal";
}

QUrl WsClient::feedUrl(const QString &serverUrl, const QString &token)
{
    QUrl url(feedAddress(serverUrl));
    // Fully percent-encoded, so that "+", "&" or "=" in a token reach the server unchanged.
    url.setQuery(u"token=" + QString::fromLatin1(QUrl::toPercentEncoding(token)), QUrl::StrictMode);
    return url;
}

void WsClient::start()
{
    wantConnected = true;
    reconnectDelayMs = initialReconnectDelayMs;
    open();
}

void WsClient::stop()
{
    const bool running = wantConnected;
    wantConnected = false;
    // An attempt or a socket notification still under way must not open a new connection.
    ++m_attempt;
    m_retryTimer.stop();
    m_handshakeTimer.stop();
    m_pongTimer.stop();
    pingTimer.stop();
    awaitingPong = false;
    if (running)
        log(tr("Feed closed"));
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.close(QWebSocketProtocol::CloseCodeNormal);
    else
        socket.abort();
}

void WsClient::open()
{
    const SettingsStore &store = SettingsStore::instance();
    const QString serverUrl = store.serverUrl();
    m_openedToken = store.token();
    ++m_attempt;
    log(tr("Connecting to %1...").arg(scrubbed(feedAddress(serverUrl))));
    m_handshakeTimer.start(m_timings.handshakeTimeoutMs);
    socket.open(feedUrl(serverUrl, m_openedToken));
}

void WsClient::onConnected()
{
    m_handshakeTimer.stop();
    // The back-off is not reset here but on the server's hello: a server that completes the
    // upgrade and closes at once, as it does to refuse a stale token or to shed load, must not
    // be hammered every second.
    awaitingPong = false;
    pingTimer.start();
    log(tr("Feed connected"));
    emit connected();
}

void WsClient::onDisconnected()
{
    pingTimer.stop();
    m_handshakeTimer.stop();
    m_pongTimer.stop();
    if (socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        log(tr("Feed error: %1")
                .arg(tr("a message over %1 MiB was refused").arg(maxMessageBytes / (1024 * 1024))));
    if (!wantConnected)
        return;
    const int delay = reconnectDelayMs;
    reconnectDelayMs = qMin(2 * delay, maxReconnectDelayMs);
    log(tr("Feed disconnected — retrying in %1s").arg(delay / 1000));
    emit disconnected(delay / 1000);
    m_retryTimer.start(delay);
}

void WsClient::onSocketError()
{
    log(tr("Feed error: %1").arg(scrubbed(socket.errorString())));
    // An upgrade refused with an HTTP error over a kept-alive connection leaves the socket
    // connecting for good, with no disconnection to drive the retry. End the attempt (once
    // the socket has finished reporting) so that the back-off goes on at once.
    if (socket.state() == QAbstractSocket::ConnectedState ||
        socket.state() == QAbstractSocket::UnconnectedState)
        return;
    const quint64 attempt = m_attempt;
    QTimer::singleShot(0, this, [this, attempt] {
        if (attempt == m_attempt && socket.state() != QAbstractSocket::ConnectedState &&
            socket.state() != QAbstractSocket::UnconnectedState)
            socket.abort();
    });
}

void WsClient::onHandshakeTimeout()
{
    if (socket.state() == QAbstractSocket::ConnectedState)
        return;
    log(tr("Feed error: %1").arg(tr("the server did not complete the connection")));
    const bool wasIdle = socket.state() == QAbstractSocket::UnconnectedState;
    socket.abort();
    // A socket that never left the unconnected state has nothing to report; keep the retry
    // chain going ourselves.
    if (wasIdle)
        onDisconnected();
}

void WsClient::onPongTimeout()
{
    if (!awaitingPong || socket.state() != QAbstractSocket::ConnectedState)
        return;
    log(tr("Feed error: %1").arg(tr("the server stopped answering pings")));
    socket.abort();
}

void WsClient::sendPing()
{
    if (socket.state() != QAbstractSocket::ConnectedState || awaitingPong)
        return;
    awaitingPong = true;
    pingClock.restart();
    m_pongTimer.start(m_timings.pongTimeoutMs);
    txBytes += pingText.toUtf8().size();
    socket.sendTextMessage(pingText);
    emit trafficChanged(rxBytes, txBytes);
}

void WsClient::onTextMessage(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    rxBytes += utf8.size();
    emit trafficChanged(rxBytes, txBytes);
    // Parsed, and its prices checked, on the reader's thread; onMessageRead goes on from there.
    m_reader.read(utf8, m_attempt);
}

void WsClient::onMessageRead(const FeedReader::Message &read)
{
    // A frame of a connection that a new attempt has replaced since.
    if (read.tag != m_attempt)
        return;
    const QJsonObject &message = read.message;
    const QString &type = read.type;
    if (type == u"price_update") {
        emitUsablePrices(read.usablePrices, read.ignored);
    } else if (type == u"trades_update") {
        emit tradesUpdated(message.value(QLatin1String("data")).toArray());
    } else if (type == u"hello") {
        reconnectDelayMs = initialReconnectDelayMs;
        log(tr("Feed ready — %1 symbols")
                .arg(message.value(QLatin1String("symbols")).toArray().size()));
        emit helloReceived(message);
    } else if (type == u"orders_changed") {
        emit ordersChanged(message);
    } else if (type == u"account_update") {
        emit accountUpdated(message);
    } else if (type == u"pong") {
        // A pong nobody asked for carries no round trip to measure.
        if (!awaitingPong)
            return;
        awaitingPong = false;
        m_pongTimer.stop();
        emit latencyChanged(static_cast<int>(pingClock.elapsed()));
    }
}

void WsClient::emitUsablePrices(const QJsonObject &usable,
                                const QList<PriceSanity::IgnoredQuote> &ignored)
{
    for (const PriceSanity::IgnoredQuote &quote : std::as_const(ignored))
        reportIgnoredQuote(quote.symbol, quote.reason);
    if (ignored.isEmpty() || !usable.isEmpty())
        emit pricesUpdated(usable);
}

void WsClient::reportIgnoredQuote(const QString &symbol, const QString &reason)
{
    // One line per symbol for the client's life (the session), and a bounded number of them
    // however many names a faulty feed invents.
    constexpr qsizetype maxReported = 100;
    if (m_reportedSymbols.contains(symbol) || m_reportedSymbols.size() > maxReported)
        return;
    m_reportedSymbols.insert(symbol);
    if (m_reportedSymbols.size() > maxReported) {
        log(tr("Further unusable prices are ignored without a line"));
        return;
    }
    constexpr qsizetype maxSymbolChars = 40;
    const QString name =
        symbol.size() > maxSymbolChars ? symbol.left(maxSymbolChars) + u'…' : symbol;
    log(tr("Ignored an unusable price for %1 (%2)").arg(name, reason));
}

void WsClient::log(const QString &message)
{
    emit logMessage(networkSource, message);
}

QString WsClient::scrubbed(const QString &text) const
{
    QString out = redactSecrets(text);
    // Very short tokens would mask ordinary words; only test servers hand those out.
    if (m_openedToken.size() >= 6) {
        out.replace(m_openedToken, QStringLiteral("***"));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(m_openedToken));
        if (encoded != m_openedToken)
            out.replace(encoded, QStringLiteral("***"));
    }
    return out;
}
