#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// The answer of the news request: the upcoming economic events and how many minutes before a
// high-impact one the terminal warns.
struct NewsCalendar
{
    struct Event
    {
        QString id;
        QString eventTime; // the time stamp as sent
        int minutesUntil = 0;
        QString impact;
        QString currency;
        QString title;

        static Event read(const QJsonObject &event);
        // Every element, in the order sent.
        static QList<Event> readAll(const QJsonArray &events);
    };

    QList<Event> events;
    int notifyMinutes = 0;

    // "events", and "settings" "notifyMin" (defaultNotifyMinutes when missing); an answer that
    // is no object has no events.
    static NewsCalendar read(const QJsonDocument &answer, int defaultNotifyMinutes);
};
