#include "net/records.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

double jsonNumber(const QJsonValue &value)
{
    double number = 0;
    if (value.isString()) {
        bool ok = false;
        number = value.toString().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        number = value.toDouble(0);
    }
    return std::isfinite(number) ? number : 0;
}

int jsonInt(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < -2147483648.0 || number > 2147483647.0)
        return fallback;
    return static_cast<int>(number);
}

QString shortId(const QString &id)
{
    return id.left(8);
}

QDateTime parseTimestamp(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time;
}

bool fixedNotationNeedsToolkit(double value, int decimals)
{
    if (!std::isfinite(value) || std::abs(value) >= 1e15)
        return true;
    // An exact tie: the value times 2^(decimals + 1) is an odd integer.
    const double scaled = std::ldexp(std::abs(value), decimals + 1);
    return scaled < 9007199254740992.0 && std::floor(scaled) == scaled &&
           std::fmod(scaled, 2.0) == 1.0;
}

QString formatPrice(double price, int digits)
{
    digits = std::clamp(digits, 0, 10);
    if (price == 0)
        price = 0; // the toolkit writes negative zero without its sign
    if (fixedNotationNeedsToolkit(price, digits))
        return QString::number(price, 'f', digits);
    std::array<char, 40> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), price,
                                      std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return QString::number(price, 'f', digits);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString formatMoney(double amount)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(amount, 'f', 2);
}
