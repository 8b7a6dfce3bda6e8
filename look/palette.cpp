#include "look/palette.h"

namespace Palette {

QString profitColorName(double profit)
{
    if (profit > 0)
        return QLatin1String(buy);
    if (profit < 0)
        return QLatin1String(sell);
    return QLatin1String(flat);
}

QString impactColorName(const QString &impact)
{
    const QString upper = impact.toUpper();
    if (upper == u"HIGH")
        return QLatin1String(sell);
    if (upper == u"MEDIUM")
        return QLatin1String(mediumImpact);
    return QLatin1String(muted);
}

QString headroomColorName(RuleHeadroom::Level level)
{
    switch (level) {
    case RuleHeadroom::Level::Red:
        return QLatin1String(sell);
    case RuleHeadroom::Level::Amber:
        return QLatin1String(warning);
    case RuleHeadroom::Level::Normal:
        break;
    }
    return QString();
}

} // namespace Palette
