#include "experts/testersettings.h"

TesterRules TesterRules::fromAmounts(double dailyLossLimit, double maxLoss, double profitTarget,
                                     double dayStartBalance, double initialBalance)
{
    TesterRules rules;
    if (dailyLossLimit > 0 && dayStartBalance > 0)
        rules.dailyLossPct = dailyLossLimit / dayStartBalance * 100;
    if (maxLoss > 0 && initialBalance > 0)
        rules.maxLossPct = maxLoss / initialBalance * 100;
    if (profitTarget > 0 && initialBalance > 0)
        rules.profitTargetPct = profitTarget / initialBalance * 100;
    return rules;
}
