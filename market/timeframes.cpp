#include "market/timeframes.h"

#include "base/settingsstore.h"

#include <QSettings>

#include <array>

namespace {

struct Timeframe
{
    const char16_t *code;
    const char16_t *label;
    qint64 ms;
};

constexpr qint64 minuteMs = 60000;
constexpr qint64 dayMs = 1440 * minuteMs;
constexpr std::array<Timeframe, 8> timeframes{{
    {u"1m", u"M1", minuteMs},
    {u"5m", u"M5", 5 * minuteMs},
    {u"15m", u"M15", 15 * minuteMs},
    {u"1h", u"H1", 60 * minuteMs},
    {u"4h", u"H4", 240 * minuteMs},
    {u"1d", u"D1", dayMs},
    {u"1w", u"W1", 7 * dayMs},
    {u"1mn", u"MN", 30 * dayMs},
}};

const Timeframe *find(const QString &code)
{
    for (const Timeframe &timeframe : timeframes) {
        if (code == QStringView(timeframe.code))
            return &timeframe;
    }
    return nullptr;
}

} // namespace

QStringList timeframeCodes()
{
    QStringList codes;
    for (const Timeframe &timeframe : timeframes)
        codes.append(QString::fromUtf16(timeframe.code));
    return codes;
}

QString defaultTimeframe()
{
    return QStringLiteral("15m");
}

bool isTimeframe(const QString &code)
{
    return find(code) != nullptr;
}

QString labelForTimeframe(const QString &code)
{
    const Timeframe *timeframe = find(code);
    return timeframe ? QString::fromUtf16(timeframe->label) : code.toUpper();
}

qint64 msForTimeframe(const QString &code)
{
    const Timeframe *timeframe = find(code);
    return timeframe ? timeframe->ms : 15 * minuteMs;
}

QStringList timeframeKeys()
{
    QStringList assigned = SettingsStore::instance()
                               .settings()
                               .value(QStringLiteral("chart/timeframeKeys"))
                               .toStringList();
    if (assigned.size() == static_cast<qsizetype>(timeframes.size()))
        return assigned;
    QStringList keys;
    for (std::size_t i = 1; i <= timeframes.size(); ++i)
        keys << QString::number(i);
    return keys;
}
