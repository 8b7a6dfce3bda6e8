#include "sim/newscalendar.h"

#include "sim/simtypes.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

NewsCalendar::NewsCalendar(quint32 seed, qint64 startMs)
{
    struct Row
    {
        const char *currency, *title;
    };
    static const Row pool[] = {
        {"USD", "Non-Farm Payrolls"},
        {"USD", "CPI m/m"},
        {"USD", "FOMC Statement"},
        {"USD", "Initial Jobless Claims"},
        {"USD", "ISM Manufacturing PMI"},
        {"EUR", "ECB Interest Rate Decision"},
        {"EUR", "German ZEW Economic Sentiment"},
        {"EUR", "Eurozone CPI Flash Estimate"},
        {"GBP", "BoE Interest Rate Decision"},
        {"GBP", "UK GDP q/q"},
        {"JPY", "BoJ Policy Rate"},
        {"JPY", "Tokyo Core CPI y/y"},
        {"CHF", "SNB Policy Rate"},
        {"AUD", "RBA Rate Statement"},
        {"CAD", "Employment Change"},
        {"NZD", "RBNZ Official Cash Rate"},
        {"USD", "Retail Sales m/m"},
        {"EUR", "ECB President Speaks"},
    };
    const qint64 minute = 60000;
    const qint64 base = startMs - startMs % minute;
    int n = 0;
    auto add = [&](qint64 t, const char *impact, const Row &r) {
        m_events.append(Event{QStringLiteral("evt-%1-%2").arg(seed).arg(++n), t,
                              QString::fromLatin1(impact), QString::fromLatin1(r.currency),
                              QString::fromLatin1(r.title)});
    };
    add(base - 2 * minute, "HIGH", pool[10]);
    add(base + 4 * minute, "HIGH", pool[0]);
    add(base + 11 * minute, "HIGH", pool[5]);
    add(base + 19 * minute, "MEDIUM", pool[3]);
    add(base + 26 * minute, "HIGH", pool[8]);
    QRandomGenerator g(seed * 7919U + 17U);
    qint64 t = base + 40 * minute;
    const qint64 end = base + qint64{48} * 60 * minute;
    while (t < end) {
        const int r = static_cast<int>(g.bounded(10));
        const char *impact = r < 2 ? "HIGH" : (r < 6 ? "MEDIUM" : "LOW");
        add(t, impact, pool[g.bounded(static_cast<int>(std::size(pool)))]);
        t += (25 + g.bounded(90)) * minute;
    }
}

QJsonArray NewsCalendar::upcoming(qint64 nowMs, int limit) const
{
    QJsonArray out;
    for (const Event &e : m_events) {
        if (e.time < nowMs - qint64{30} * 60000)
            continue;
        if (out.size() >= limit)
            break;
        const qint64 minutes = static_cast<qint64>(std::floor((e.time - nowMs) / 60000.0));
        out.append(QJsonObject{{QStringLiteral("id"), e.id},
                               {QStringLiteral("eventTime"), isoTime(e.time)},
                               {QStringLiteral("minutesUntil"), minutes},
                               {QStringLiteral("impact"), e.impact},
                               {QStringLiteral("currency"), e.currency},
                               {QStringLiteral("title"), e.title}});
    }
    return out;
}
