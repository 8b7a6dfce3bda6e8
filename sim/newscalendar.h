#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// A generated economic calendar: a few high-impact events in the next half hour (so warnings
// can be seen at once) and a seeded spread of events over the next two days.
class NewsCalendar final
{
public:
    struct Event
    {
        QString id;
        qint64 time = 0;
        QString impact;
        QString currency;
        QString title;
    };

    NewsCalendar(quint32 seed, qint64 startMs);

    // Events from half an hour ago on, at most `limit`, in time order, with "minutesUntil".
    QJsonArray upcoming(qint64 nowMs, int limit = 50) const;

private:
    QList<Event> m_events;
};
