#include "net/newscalendar.h"

#include "net/records.h"

NewsCalendar::Event NewsCalendar::Event::read(const QJsonObject &event)
{
    Event read;
    read.id = event.value(QLatin1String("id")).toString();
    read.eventTime = event.value(QLatin1String("eventTime")).toString();
    read.minutesUntil = jsonInt(event.value(QLatin1String("minutesUntil")), 0);
    read.impact = event.value(QLatin1String("impact")).toString();
    read.currency = event.value(QLatin1String("currency")).toString();
    read.title = event.value(QLatin1String("title")).toString();
    return read;
}

QList<NewsCalendar::Event> NewsCalendar::Event::readAll(const QJsonArray &events)
{
    QList<Event> read;
    read.reserve(events.size());
    for (const QJsonValue value : events)
        read.append(Event::read(value.toObject()));
    return read;
}

NewsCalendar NewsCalendar::read(const QJsonDocument &answer, int defaultNotifyMinutes)
{
    const QJsonObject object = answer.object();
    const QJsonObject settings = object.value(QLatin1String("settings")).toObject();
    return {Event::readAll(object.value(QLatin1String("events")).toArray()),
            jsonInt(settings.value(QLatin1String("notifyMin")), defaultNotifyMinutes)};
}
