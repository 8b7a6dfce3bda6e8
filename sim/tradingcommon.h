#pragma once

// Small helpers shared by the sources of TradingEngine.

#include <QDateTime>
#include <QString>

#include <cmath>

namespace TradingCommon {

inline const QString kOpen = QStringLiteral("OPEN");
inline const QString kPending = QStringLiteral("PENDING");
inline const QString kClosed = QStringLiteral("CLOSED");
inline const QString kCancelled = QStringLiteral("CANCELLED");
inline const QString kActive = QStringLiteral("ACTIVE");

inline qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The UTC date, the key of a trading day.
inline QString today()
{
    return QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
}

// An amount rounded to cents.
inline double money(double v)
{
    return std::round(v * 100.0) / 100.0;
}

} // namespace TradingCommon
