#include "panes/panetext.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// An exact half at the first dropped digit: the value times 2^(decimals + 1) is an odd integer.
// The standard formatter rounds such ties to even, the toolkit away from zero.
bool isRoundingTie(double value, int decimals)
{
    const double scaled = std::ldexp(std::abs(value), decimals + 1);
    return scaled < 9007199254740992.0 && std::floor(scaled) == scaled &&
           std::fmod(scaled, 2.0) == 1.0;
}

bool needsToolkitFormat(double value, int decimals)
{
    return !std::isfinite(value) || std::abs(value) >= 1e15 || isRoundingTie(value, decimals);
}

} // namespace

namespace PaneText {

bool pricesDiffer(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(a, b);
}

QString fixedText(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 10);
    if (value == 0)
        value = 0; // the toolkit writes negative zero without its sign
    // Large magnitudes and exact ties are rare enough for the general path.
    if (needsToolkitFormat(value, decimals))
        return QString::number(value, 'f', decimals);
    std::array<char, 40> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString dailyChangeText(double percent)
{
    if (percent == 0)
        percent = 0;
    std::array<char, 40> buffer;
    char *begin = buffer.data();
    if (percent >= 0)
        *begin++ = '+';
    if (needsToolkitFormat(percent, 2))
        return QString::fromLatin1(buffer.data(), begin - buffer.data()) %
               QString::number(percent, 'f', 2) % u'%';
    auto result = std::to_chars(begin, buffer.data() + buffer.size() - 1, percent,
                                std::chars_format::fixed, 2);
    *result.ptr++ = '%';
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString moneyText(double amount)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(amount, 'f', 2);
}

QString tradeTimeText(const QString &timestamp)
{
    const QDateTime time = parseTimestamp(timestamp);
    if (!time.isValid())
        return QString();
    // QDateTime keeps the zone (or offset) the text stated; formatting shows it unconverted.
    return time.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

QString profitColorName(double profit)
{
    if (profit > 0)
        return QLatin1String(buyColor);
    if (profit < 0)
        return QLatin1String(lossColor);
    return QLatin1String(flatColor);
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

QString impactColorName(const QString &impact)
{
    const QString upper = impact.toUpper();
    if (upper == u"HIGH")
        return QStringLiteral("#ff4a4a");
    if (upper == u"MEDIUM")
        return QStringLiteral("#ffa726");
    return QStringLiteral("#8a8a8a");
}

} // namespace PaneText
