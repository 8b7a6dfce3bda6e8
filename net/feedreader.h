#pragma once

#include "net/accountupdate.h"
#include "net/feedhello.h"
#include "net/orderschange.h"
#include "net/pricequotes.h"
#include "net/pricesanity.h"
#include "net/tradeprofit.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

class QWebSocket;

// The feed's socket on a thread of its own. The socket's reads, the frames' decoding, the JSON
// parse of a frame, the check of a price frame's quotes and the reading of every payload into
// its record all happen there; only the finished message comes back to the owner's thread, in
// the order the frames came. A price frame of 50 symbols costs the GUI thread one delivery
// instead of a socket read and a parse.
//
// Every connection is opened with the owner's attempt number, and everything it reports carries
// that number, so that the owner can tell a late report of a connection it has since given up.
class FeedReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedReader)

public:
    struct Message
    {
        // The frame's object, empty when the frame was not one; a hello's "prices" with only the
        // usable sides of its quotes.
        QJsonObject message;
        QString type; // its "type"
        // For "price_update": the usable sides of the quotes of its "data", read (a side left
        // out reads 0). The quotes of a price update or a hello that lost a side or all of it
        // are listed.
        PriceQuotes quotes;
        QList<PriceSanity::IgnoredQuote> ignored;
        FeedHello hello;            // for "hello"
        QList<TradeProfit> profits; // for "trades_update": its "data"
        OrdersChange orders;        // for "orders_changed"
        AccountUpdate account;      // for "account_update"
        quint64 tag = 0;            // the attempt of the connection it came on
        qint64 bytes = 0;           // the frame's size in UTF-8
        // When the reading thread had the whole frame (steady clock, ns): the start of the way
        // from the socket to the screen, for whoever measures it.
        qint64 arrivedNs = 0;
    };

    // maxMessageBytes: a bigger message closes the connection before it is held.
    explicit FeedReader(qint64 maxMessageBytes, QObject *parent = nullptr);
    ~FeedReader() override;

    // Opens a connection to url, dropping any other first.
    void open(const QUrl &url, quint64 attempt);
    // Closes an open connection normally and aborts one under way.
    void close();
    // Ends a connection still under way (not one that has come up meanwhile) at once. An
    // attempt that never got anywhere (the socket is unconnected) reports its disconnection all
    // the same, so that a retry can follow.
    void abortAttempt();
    // Ends the connection at once.
    void abort();
    void sendText(const QString &text);

    // What is done with one frame on the reading thread. With last, prices are also checked
    // against the last usable ones, which they update.
    static Message parse(const QByteArray &utf8, quint64 tag,
                         PriceSanity::LastPrices *last = nullptr);

signals:
    void connected(quint64 attempt);
    // closeCode: the close frame's code, QWebSocketProtocol::CloseCode.
    void disconnected(quint64 attempt, int closeCode);
    void failed(quint64 attempt, const QString &errorString);
    void messageRead(const FeedReader::Message &message);

private:
    // Runs f on the socket's thread.
    template <typename F> void onThread(F &&f);
    // On the socket's thread: the frame's answer goes to the owner's thread.
    void deliver(const QString &text);
    // Frees, on the reading thread, the messages delivered since the last frame.
    void freeDelivered();

    QThread m_thread;
    QObject *m_worker = nullptr;    // lives on m_thread: the context of everything done there
    QWebSocket *m_socket = nullptr; // m_worker's child
    quint64 m_socketAttempt = 0;    // touched on m_thread only
    // Every symbol's last usable quote, for the move check of the next; touched on m_thread only.
    PriceSanity::LastPrices m_lastPrices;
    // Delivered messages wait here for the next frame, whose reading frees them: freeing the
    // document of a 50-symbol frame costs as much as the rest of its delivery, and a wake-up of
    // the reading thread for it alone would cost the owner's thread as much again.
    QMutex m_deliveredLock;
    QList<Message> m_delivered;
};

Q_DECLARE_METATYPE(FeedReader::Message)
