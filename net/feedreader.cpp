#include "net/feedreader.h"

#include <QJsonDocument>

FeedReader::FeedReader(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    qRegisterMetaType<FeedReader::Message>();
    m_thread.setObjectName(QStringLiteral("feed reader"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

FeedReader::~FeedReader()
{
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void FeedReader::read(const QByteArray &utf8, quint64 tag)
{
    // The reader waits for its thread before it goes, so it is there for every frame's answer;
    // an answer not yet delivered then goes with it.
    QMetaObject::invokeMethod(
        m_worker,
        [this, utf8, tag] {
            freeDelivered();
            QMetaObject::invokeMethod(
                this,
                [this, message = parse(utf8, tag)]() mutable {
                    emit messageRead(message);
                    const QMutexLocker locker(&m_deliveredLock);
                    m_delivered.append(std::move(message));
                },
                Qt::QueuedConnection);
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

FeedReader::Message FeedReader::parse(const QByteArray &utf8, quint64 tag)
{
    Message read;
    read.tag = tag;
    read.message = QJsonDocument::fromJson(utf8).object();
    read.type = read.message.value(QLatin1String("type")).toString();
    if (read.type == u"price_update")
        read.usablePrices = PriceSanity::usableQuotes(
            read.message.value(QLatin1String("data")).toObject(), &read.ignored);
    return read;
}
