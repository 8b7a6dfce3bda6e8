#include "trading/panetext.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace PaneText {

bool pricesDiffer(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(a, b);
}

int dailyChangeChars(double percent, std::array<char, 40> &buffer)
{
    if (percent == 0)
        percent = 0;
    if (fixedNotationNeedsToolkit(percent, 2))
        return -1;
    char *begin = buffer.data();
    if (percent >= 0)
        *begin++ = '+';
    auto result = std::to_chars(begin, buffer.data() + buffer.size() - 1, percent,
                                std::chars_format::fixed, 2);
    *result.ptr++ = '%';
    return static_cast<int>(result.ptr - buffer.data());
}

QString dailyChangeText(double percent)
{
    std::array<char, 40> buffer;
    const int length = dailyChangeChars(percent, buffer);
    if (length >= 0)
        return QString::fromLatin1(buffer.data(), length);
    return (percent >= 0 ? QStringLiteral("+") : QString()) % QString::number(percent, 'f', 2) %
           u'%';
}

QString tradeTimeText(const QString &timestamp)
{
    const QDateTime time = parseTimestamp(timestamp);
    if (!time.isValid())
        return QString();
    // QDateTime keeps the zone (or offset) the text stated; formatting shows it unconverted.
    return time.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

QString newsInText(int minutesUntil)
{
    if (minutesUntil < 0)
        return QCoreApplication::translate("NewsPane", "now");
    if (minutesUntil >= 60)
        return QCoreApplication::translate("NewsPane", "%1h %2m")
            .arg(minutesUntil / 60)
            .arg(minutesUntil % 60);
    return QCoreApplication::translate("NewsPane", "%1m").arg(minutesUntil);
}

} // namespace PaneText

QString PaneText::shareText(double percent)
{
    const double size = std::abs(percent);
    if (!(size > 0) || size >= 0.1 || !std::isfinite(size))
        return QString::number(percent, 'f', 2);
    // Two significant digits: one decimal more for every power of ten below 0.1.
    const int decimals = 1 - static_cast<int>(std::floor(std::log10(size)));
    return QString::number(percent, 'f', std::min(decimals, 12));
}

QString PaneText::asOfText(const QDateTime &when, const QDateTime &now)
{
    if (!when.isValid())
        return QString();
    const QDateTime local = when.toLocalTime();
    return local.date() == now.toLocalTime().date()
               ? local.toString(QStringLiteral("HH:mm:ss"))
               : local.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

QString PaneText::staleReason(const PriceFreshness::Stale &stale, const QDateTime &now)
{
    if (!stale.feedDown)
        return QCoreApplication::translate("MarketWatchWidget", "No price for %1 s")
            .arg(std::max<qint64>(0, stale.ageMs) / 1000);
    const QString reason = QCoreApplication::translate("MarketWatchWidget", "No live prices");
    const QString time = asOfText(stale.lastPrice, now);
    return time.isEmpty()
               ? reason
               : reason + QStringLiteral(" — ") +
                     QCoreApplication::translate("MarketWatchWidget", "as of %1").arg(time);
}
