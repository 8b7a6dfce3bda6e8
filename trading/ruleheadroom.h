#pragma once

#include "net/accountrecord.h"

#include <QString>

#include <optional>

// How much an account may still lose before its daily or total loss rule ends it, and how far
// it is from its profit target, from its equity. The rules come from the optional members of
// the account record: "rules" {"dailyLossLimit", "maxLoss", "profitTarget"} as amounts in the
// account currency, "dayStartBalance" (the base of the daily limit) and "initialBalance" (the
// base of the total limit and of the target). An account without them has no headroom.
class RuleHeadroom final
{
public:
    enum class Level
    {
        Normal,
        Amber, // less than a quarter of a limit left
        Red,   // less than a tenth left
    };

    using Rules = AccountRecord::Rules;

    // The rules of an account; empty when it has none (no "rules" object, or one without any
    // limit above 0).
    static std::optional<Rules> rulesOf(const AccountRecord &account);

    // Room left at this equity. A figure whose base the record did not give stays empty.
    static RuleHeadroom compute(const Rules &rules, double equity);

    // The level for what is left of a limit: Red below 10 %, Amber below 25 %.
    static Level levelFor(double left, double limit);

    // Never below 0: an account at or past a limit has nothing left.
    std::optional<double> dailyLossLeft;
    std::optional<double> maxLossLeft;
    std::optional<double> targetLeft; // profit still needed to reach the target
    // The worse of the daily and the total limit.
    Level level = Level::Normal;

    // Whether an order losing `loss` at its stop would take more than the daily loss left.
    bool exceedsDailyLoss(double loss) const;
    // "At its stop this order would lose %1 %3, more than the daily loss left (%2 %3)."
    QString dailyLossWarning(double loss, const QString &currency) const;
    // The warning followed by "Send it anyway?", for the question before sending.
    QString dailyLossQuestion(double loss, const QString &currency) const;

    // "Daily loss left: %1   Max loss left: %2   Target: %3", "—" for a figure not known.
    QString text() const;
};
