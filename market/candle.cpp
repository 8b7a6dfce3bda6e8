#include "market/candle.h"

#include "net/records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

qint32 truncatedVolume(double value)
{
    const double truncated = std::trunc(value);
    if (truncated >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (truncated <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(truncated);
}

} // namespace

QList<Candle> parseCandles(const QJsonArray &array)
{
    QList<Candle> candles;
    candles.reserve(array.size());
    for (const QJsonValue value : array) {
        const QJsonObject record = value.toObject();
        QDateTime stamp = parseTimestamp(record.value(QLatin1String("timestamp")).toString());
        if (!stamp.isValid())
            continue;
        // Bar times are UTC; a stamp without an offset must not shift with the local zone.
        if (stamp.timeSpec() == Qt::LocalTime)
            stamp.setTimeZone(QTimeZone::utc());
        const qint64 time = stamp.toMSecsSinceEpoch();
        if (time <= 0)
            continue;
        Candle candle;
        candle.time = time;
        candle.open = jsonNumber(record.value(QLatin1String("open")));
        candle.high = jsonNumber(record.value(QLatin1String("high")));
        candle.low = jsonNumber(record.value(QLatin1String("low")));
        candle.close = jsonNumber(record.value(QLatin1String("close")));
        candle.volume = truncatedVolume(jsonNumber(record.value(QLatin1String("volume"))));
        candles.append(candle);
    }
    return candles;
}

QJsonArray candlesJson(const QList<Candle> &candles)
{
    QJsonArray array;
    for (const Candle &c : candles)
        array.append(QJsonObject{
            {QStringLiteral("timestamp"),
             QDateTime::fromMSecsSinceEpoch(c.time, Qt::UTC).toString(Qt::ISODateWithMs)},
            {QStringLiteral("open"), c.open},
            {QStringLiteral("high"), c.high},
            {QStringLiteral("low"), c.low},
            {QStringLiteral("close"), c.close},
            {QStringLiteral("volume"), c.volume}});
    return array;
}

qint64 barStart(qint64 t, qint64 barMs)
{
    if (barMs <= 0)
        return t;
    qint64 rest = t % barMs;
    if (rest < 0)
        rest += barMs;
    return t - rest;
}

TickEffect foldTick(QList<Candle> &candles, qint64 barMs, double bid, double ask, qint64 t)
{
    double mid = 0;
    if (bid > 0 && ask > 0)
        mid = (bid + ask) / 2;
    else
        mid = bid > 0 ? bid : ask;
    if (!(mid > 0) || !std::isfinite(mid))
        return TickEffect::Ignored;

    const qint64 start = barStart(t, barMs);
    if (!candles.isEmpty()) {
        Candle &newest = candles.last();
        if (newest.time == start) {
            newest.high = std::max(newest.high, mid);
            newest.low = std::min(newest.low, mid);
            if (newest.volume < std::numeric_limits<qint32>::max())
                ++newest.volume;
            newest.close = mid;
            return TickEffect::Updated;
        }
        if (start < newest.time)
            return TickEffect::Ignored;
    }
    candles.append(Candle{start, mid, mid, mid, mid, 1});
    return TickEffect::Appended;
}
