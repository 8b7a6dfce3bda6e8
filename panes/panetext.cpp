#include "panes/panetext.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace PaneText {

bool pricesDiffer(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(a, b);
}

QString dailyChangeText(double percent)
{
    const QString sign = percent >= 0 ? QStringLiteral("+") : QString();
    return sign % QString::number(percent, 'f', 2) % u'%';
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
