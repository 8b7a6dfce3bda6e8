#pragma once

#include "net/feedreader.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

// The terminal's one connection to the platform's push feed. Reconnects by itself with a
// doubling delay, pings every pingIntervalMs and measures the round trip, counts traffic, and
// reports its life as Journal lines through logMessage. Payloads go out as signals, each read
// once into its record.
class WsClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WsClient)

public:
    struct Timings
    {
        int pingIntervalMs = 15000;
        // An attempt whose handshake has not completed by then is aborted, so that a server
        // which accepts and stays silent still ends in a disconnection and a retry.
        int handshakeTimeoutMs = 10000;
        // A connection that has not answered a ping by then is taken as dead (sleep, half-open
        // link) and aborted, rather than showing frozen prices as live.
        int pongTimeoutMs = 30000;
    };

    // Far above the largest hello; a bigger message closes the connection before it is held.
    static constexpr qint64 maxMessageBytes = qint64{4} * 1024 * 1024;
    static constexpr int initialReconnectDelayMs = 1000;
    static constexpr int maxReconnectDelayMs = 30000;

    explicit WsClient(QObject *parent = nullptr);
    ~WsClient() override;

    // Connects and keeps reconnecting until stop().
    void start();
    // Closes the connection and ends the retries (the session's token was refused); start()
    // connects again.
    void stop();
    // While a retry counts down: tries at once instead (the trader asked). The back-off goes
    // on as before should this attempt fail too.
    void reconnectNow();
    bool retryPending() const { return m_retryTimer.isActive(); }

    // Shorter intervals for tests; the terminal uses the defaults.
    void setTimings(const Timings &timings);
    Timings timings() const { return m_timings; }

    bool isConnected() const;
    qint64 receivedBytes() const { return rxBytes; }
    qint64 sentBytes() const { return txBytes; }
    // When the price frame whose quotes quotesUpdated carries now (or carried last) was read
    // off the socket, steady clock in ns: a receiver can measure the way to the screen.
    qint64 priceArrivedNs() const { return m_priceArrivedNs; }

    // The feed address for a normalised server address: scheme mapped to ws/wss, path
    // "/ws/terminal", the token as the "token" query value.
    static QUrl feedUrl(const QString &serverUrl, const QString &token);
    // The same address without the query, as it may be shown and logged.
    static QString feedAddress(const QString &serverUrl);

signals:
    // An attempt to connect starts.
    void connecting();
    void connected();
    void disconnected(int retryInSeconds);
    void helloReceived(const FeedHello &hello);
    // A price message's usable quotes, in the message's order; a quote may name one side only.
    void quotesUpdated(const PriceQuotes &quotes);
    void tradesUpdated(const QList<TradeProfit> &rows);
    void ordersChanged(const OrdersChange &event);
    void accountUpdated(const AccountUpdate &event);
    void latencyChanged(int ms);
    void trafficChanged(qlonglong rxBytes, qlonglong txBytes);
    void logMessage(const QString &source, const QString &message);

private slots:
    void onConnected(quint64 attempt);
    void onDisconnected(quint64 attempt, int closeCode);
    void onSocketError(quint64 attempt, const QString &errorString);
    void onMessageRead(const FeedReader::Message &read);
    void sendPing();

private:
    void open();
    // The connection of the current attempt has gone, or never came.
    void connectionLost(int closeCode);
    void onHandshakeTimeout();
    void onPongTimeout();
    // Prices pass PriceSanity first (the hello's too, on the reader's thread); an unusable side
    // (or quote) is dropped with one Journal line per symbol, and a frame left with no quote is
    // not passed on at all.
    void emitUsablePrices(const FeedReader::Message &read);
    void reportIgnoredQuote(const QString &symbol, const QString &reason);
    void log(const QString &message);
    // Error texts of the socket layer may quote the address with its token.
    QString scrubbed(const QString &text) const;

    QTimer pingTimer;
    QElapsedTimer pingClock;
    bool awaitingPong = false;
    bool wantConnected = false;
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 m_priceArrivedNs = 0;
    int reconnectDelayMs = initialReconnectDelayMs;

    Timings m_timings;
    QTimer m_handshakeTimer;
    QTimer m_pongTimer;
    QTimer m_retryTimer;
    // The token of the attempt under way, kept only to mask it in error texts.
    QString m_openedToken;
    quint64 m_attempt = 0;
    // Whether the current attempt's connection is open, as its reports have said so far.
    bool m_connected = false;
    QSet<QString> m_reportedSymbols;
    // The socket, which reads, parses and checks the frames off the GUI thread; last, so that
    // it stops first.
    FeedReader m_reader{maxMessageBytes};
};
