#include "trading/ruleheadroom.h"

#include "net/records.h"
#include "trading/panetext.h"

#include <QCoreApplication>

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
        h.level = std::max(h.level, levelFor(*h.dailyLossLeft, rules.dailyLossLimit));
    }
    if (rules.maxLoss > 0 && rules.initialBalance > 0) {
        h.maxLossLeft = std::max(0.0, equity - (rules.initialBalance - rules.maxLoss));
        h.level = std::max(h.level, levelFor(*h.maxLossLeft, rules.maxLoss));
    }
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

QString RuleHeadroom::text() const
{
    const auto figure = [](const std::optional<double> &value) {
        return value ? formatMoney(*value) : QStringLiteral("—");
    };
    return QCoreApplication::translate("TerminalPane",
                                       "Daily loss left: %1   Max loss left: %2   Target: %3")
        .arg(figure(dailyLossLeft), figure(maxLossLeft), figure(targetLeft));
}
