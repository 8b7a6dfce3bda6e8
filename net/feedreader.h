#pragma once

#include "net/pricesanity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

// Reads the feed's text frames on a thread of its own: the JSON parse of a frame and, for a
// price frame, the check of its quotes happen there, and only the finished message comes back
// to the owner's thread, in the order the frames were given. A price frame of 50 symbols costs
// the GUI thread a hand-over and a delivery instead of a parse.
class FeedReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedReader)

public:
    struct Message
    {
        QJsonObject message; // the frame's object; empty when the frame was not one
        QString type;        // its "type"
        // For "price_update": its "data" without the unusable quotes, which are listed.
        QJsonObject usablePrices;
        QList<PriceSanity::IgnoredQuote> ignored;
        quint64 tag = 0; // as given with the frame
    };

    explicit FeedReader(QObject *parent = nullptr);
    ~FeedReader() override;

    // Queues a frame (its UTF-8 text); messageRead follows on this object's thread.
    void read(const QByteArray &utf8, quint64 tag);

    // What is done with one frame on the reading thread.
    static Message parse(const QByteArray &utf8, quint64 tag);

signals:
    void messageRead(const FeedReader::Message &message);

private:
    // Frees, on the reading thread, the messages delivered since the last frame.
    void freeDelivered();

    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
    // Delivered messages wait here for the next frame, whose reading frees them: freeing the
    // document of a 50-symbol frame costs as much as the rest of its delivery, and a wake-up of
    // the reading thread for it alone would cost the owner's thread as much again.
    QMutex m_deliveredLock;
    QList<Message> m_delivered;
};

Q_DECLARE_METATYPE(FeedReader::Message)
