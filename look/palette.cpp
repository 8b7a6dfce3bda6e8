#include "look/palette.h"

namespace Palette {

QColor profitColor(double profit)
{
    return profit > 0 ? QColor(buy) : profit < 0 ? QColor(sell) : QColor(flat);
}

QString profitColorName(double profit)
{
    if (profit > 0)
        return buy.name();
    if (profit < 0)
        return sell.name();
    return flat.name();
}

QString impactColorName(const QString &impact)
{
    const QString upper = impact.toUpper();
    if (upper == u"HIGH")
        return sell.name();
    if (upper == u"MEDIUM")
        return mediumImpact.name();
    return muted.name();
}

QString headroomColorName(RuleHeadroom::Level level)
{
    switch (level) {
    case RuleHeadroom::Level::Red:
        return sell.name();
    case RuleHeadroom::Level::Amber:
        return warning.name();
    case RuleHeadroom::Level::Normal:
        break;
    }
    return QString();
}

} // namespace Palette
