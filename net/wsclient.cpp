#include "net/wsclient.h"

#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "net/pricesanity.h"

#include <QWebSocketProtocol>

namespace {

const QString networkSource = QStringLiteral("Network");
const QString pingText = QStringLiteral("{\"type\":\"ping\"}");

} // namespace

WsClient::WsClient(QObject *parent) : QObject(parent)
{
    pingTimer.setInterval(m_timings.pingIntervalMs);
    m_handshakeTimer.setSingleShot(true);
    m_pongTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);

    connect(&m_reader, &FeedReader::connected, this, &WsClient::onConnected);
    connect(&m_reader, &FeedReader::disconnected, this, &WsClient::onDisconnected);
    connect(&m_reader, &FeedReader::messageRead, this, &WsClient::onMessageRead);
    connect(&m_reader, &FeedReader::failed, this, &WsClient::onSocketError);
    // Certificate errors are never ignored: the handshake fails, the error handler reports the
    // reason and the disconnection drives the retry as for any other failure.
    connect(&pingTimer, &QTimer::timeout, this, &WsClient::sendPing);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &WsClient::onHandshakeTimeout);
    connect(&m_pongTimer, &QTimer::timeout, this, &WsClient::onPongTimeout);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (wantConnected && !m_connected)
            open();
    });
}

WsClient::~WsClient()
{
    // The reader outlives the other members during destruction; its last reports must not
    // reach a half-destroyed client.
    wantConnected = false;
    m_reader.disconnect(this);
}

void WsClient::setTimings(const Timings &timings)
{
    m_timings = timings;
    pingTimer.setInterval(m_timings.pingIntervalMs);
}

bool WsClient::isConnected() const
{
    return m_connected;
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
    m_connected = false;
    if (running)
        log(tr("Feed closed"));
    m_reader.close();
}

void WsClient::reconnectNow()
{
    if (!wantConnected || m_connected || !m_retryTimer.isActive())
        return;
    m_retryTimer.stop();
    open();
}

void WsClient::open()
{
    const SettingsStore &store = SettingsStore::instance();
    const QString serverUrl = store.serverUrl();
    m_openedToken = store.token();
    ++m_attempt;
    m_connected = false;
    log(tr("Connecting to %1...").arg(scrubbed(feedAddress(serverUrl))));
    m_handshakeTimer.start(m_timings.handshakeTimeoutMs);
    m_reader.open(feedUrl(serverUrl, m_openedToken), m_attempt);
    emit connecting();
}

void WsClient::onConnected(quint64 attempt)
{
    // Reports of an attempt given up since (stopped, or replaced by a new one) are dropped.
    if (attempt != m_attempt)
        return;
    m_connected = true;
    m_handshakeTimer.stop();
    // The back-off is not reset here but on the server's hello: a server that completes the
    // upgrade and closes at once, as it does to refuse a stale token or to shed load, must not
    // be hammered every second.
    awaitingPong = false;
    pingTimer.start();
    log(tr("Feed connected"));
    emit connected();
}

void WsClient::onDisconnected(quint64 attempt, int closeCode)
{
    if (attempt == m_attempt)
        connectionLost(closeCode);
}

void WsClient::connectionLost(int closeCode)
{
    m_connected = false;
    pingTimer.stop();
    m_handshakeTimer.stop();
    m_pongTimer.stop();
    if (closeCode == QWebSocketProtocol::CloseCodeTooMuchData)
        log(tr("Feed error: %1")
                .arg(tr("a message over %1 MiB was refused").arg(maxMessageBytes / 1024 / 1024)));
    if (!wantConnected)
        return;
    const int delay = reconnectDelayMs;
    reconnectDelayMs = qMin(2 * delay, maxReconnectDelayMs);
    log(tr("Feed disconnected — retrying in %1s").arg(delay / 1000));
    emit disconnected(delay / 1000);
    m_retryTimer.start(delay);
}

void WsClient::onSocketError(quint64 attempt, const QString &errorString)
{
    if (attempt == m_attempt)
        log(tr("Feed error: %1").arg(scrubbed(errorString)));
}

void WsClient::onHandshakeTimeout()
{
    if (m_connected)
        return;
    log(tr("Feed error: %1").arg(tr("the server did not complete the connection")));
    // The reader reports the end of the attempt even when the socket never got anywhere, which
    // keeps the retry chain going.
    m_reader.abortAttempt();
}

void WsClient::onPongTimeout()
{
    if (!awaitingPong || !m_connected)
        return;
    log(tr("Feed error: %1").arg(tr("the server stopped answering pings")));
    m_reader.abort();
}

void WsClient::sendPing()
{
    if (!m_connected || awaitingPong)
        return;
    awaitingPong = true;
    pingClock.restart();
    m_pongTimer.start(m_timings.pongTimeoutMs);
    txBytes += pingText.toUtf8().size();
    m_reader.sendText(pingText);
    emit trafficChanged(rxBytes, txBytes);
}

void WsClient::onMessageRead(const FeedReader::Message &read)
{
    rxBytes += read.bytes;
    emit trafficChanged(rxBytes, txBytes);
    // A frame of a connection that a new attempt has replaced since.
    if (read.tag != m_attempt)
        return;
    const QString &type = read.type;
    if (type == u"price_update") {
        emitUsablePrices(read);
    } else if (type == u"trades_update") {
        emit tradesUpdated(read.profits);
    } else if (type == u"hello") {
        reconnectDelayMs = initialReconnectDelayMs;
        log(tr("Feed ready — %1 symbols").arg(read.hello.symbols.size()));
        for (const PriceSanity::IgnoredQuote &quote : read.ignored)
            reportIgnoredQuote(quote.symbol, quote.reason);
        emit helloReceived(read.hello);
    } else if (type == u"orders_changed") {
        emit ordersChanged(read.orders);
    } else if (type == u"account_update") {
        emit accountUpdated(read.account);
    } else if (type == u"pong") {
        // A pong nobody asked for carries no round trip to measure.
        if (!awaitingPong)
            return;
        awaitingPong = false;
        m_pongTimer.stop();
        emit latencyChanged(static_cast<int>(pingClock.elapsed()));
    }
}

void WsClient::emitUsablePrices(const FeedReader::Message &read)
{
    for (const PriceSanity::IgnoredQuote &quote : read.ignored)
        reportIgnoredQuote(quote.symbol, quote.reason);
    if (read.ignored.isEmpty() || !read.quotes.isEmpty()) {
        m_priceArrivedNs = read.arrivedNs;
        emit quotesUpdated(read.quotes);
    }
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
