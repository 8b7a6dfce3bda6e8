#include "trading/ruleheadroom.h"

#include "net/records.h"
#include "trading/panetext.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

std::optional<RuleHeadroom::Rules> RuleHeadroom::rulesOf(const AccountRecord &account)
{
    return account.rules;
}

RuleHeadroom::Level RuleHeadroom::levelFor(double left, double limit)
{
    if (!(limit > 0))
        return Level::Normal;
    const double share = left / limit;
    if (share < 0.10)
        return Level::Red;
    if (share < 0.25)
        return Level::Amber;
    return Level::Normal;
}

RuleHeadroom RuleHeadroom::compute(const Rules &rules, double equity)
{
    RuleHeadroom h;
    if (rules.dailyLossLimit > 0 && rules.dayStartBalance > 0) {
        h.dailyLossLeft = std::max(0.0, equity - (rules.dayStartBalance - rules.dailyLossLimit));
        h.dailyLevel = levelFor(*h.dailyLossLeft, rules.dailyLossLimit);
    }
    if (rules.maxLoss > 0 && rules.initialBalance > 0) {
        h.maxLossLeft = std::max(0.0, equity - (rules.initialBalance - rules.maxLoss));
        h.maxLevel = levelFor(*h.maxLossLeft, rules.maxLoss);
    }
    h.level = std::max(h.dailyLevel, h.maxLevel);
    if (rules.profitTarget > 0 && rules.initialBalance > 0)
        h.targetLeft = std::max(0.0, rules.initialBalance + rules.profitTarget - equity);
    return h;
}

bool RuleHeadroom::exceedsDailyLoss(double loss) const
{
    return dailyLossLeft && loss > *dailyLossLeft;
}

QString RuleHeadroom::dailyLossWarning(double loss, const QString &currency) const
{
    return QCoreApplication::translate(
               "RuleHeadroom",
               "At its stop this order would lose %1 %3, more than the daily loss left (%2 %3).")
        .arg(formatMoney(loss), formatMoney(dailyLossLeft.value_or(0)), currency);
}

QString RuleHeadroom::dailyLossQuestion(double loss, const QString &currency) const
{
    return dailyLossWarning(loss, currency) + QStringLiteral("\n\n") +
           QCoreApplication::translate("RuleHeadroom", "Send it anyway?");
}

QList<RuleHeadroom::Figure> RuleHeadroom::figures() const
{
    const auto figure = [](const std::optional<double> &value) {
        return value ? formatMoney(*value) : QStringLiteral("—");
    };
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("TerminalPane", text);
    };
    return {{tr("Daily loss left: %1").arg(figure(dailyLossLeft)), dailyLevel},
            {tr("Max loss left: %1").arg(figure(maxLossLeft)), maxLevel},
            {tr("Target: %1").arg(figure(targetLeft)), Level::Normal}};
}

QString RuleHeadroom::text() const
{
    QStringList parts;
    for (const Figure &figure : figures())
        parts.append(figure.text);
    return parts.join(QStringLiteral("   "));
}
