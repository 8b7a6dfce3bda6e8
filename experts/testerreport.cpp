#include "experts/testerreport.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::array<std::pair<TesterTrade::Reason, const char *>, 6> reasonCodes{{
    {TesterTrade::Reason::StopLoss, "SL"},
    {TesterTrade::Reason::TakeProfit, "TP"},
    {TesterTrade::Reason::Expert, "CLOSE"},
    {TesterTrade::Reason::End, "END"},
    {TesterTrade::Reason::Rule, "RULE"},
    {TesterTrade::Reason::Stopped, "STOP"},
}};

constexpr std::array<std::pair<TesterVerdict::Kind, const char *>, 5> kindCodes{{
    {TesterVerdict::Kind::None, "NONE"},
    {TesterVerdict::Kind::Passed, "PASSED"},
    {TesterVerdict::Kind::FailedDailyLoss, "DAILY_LOSS"},
    {TesterVerdict::Kind::FailedMaxLoss, "MAX_LOSS"},
    {TesterVerdict::Kind::NotReached, "NOT_REACHED"},
}};

} // namespace

QString TesterTrade::reasonCode(Reason reason)
{
    for (const auto &[value, code] : reasonCodes) {
        if (value == reason)
            return QLatin1String(code);
    }
    return {};
}

std::optional<TesterTrade::Reason> TesterTrade::reasonFromCode(const QString &code)
{
    for (const auto &[value, text] : reasonCodes) {
        if (code == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

QString TesterVerdict::text() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Passed:
        return QCoreApplication::translate("TesterVerdict", "Passed on day %1").arg(day);
    case Kind::FailedDailyLoss:
        return QCoreApplication::translate("TesterVerdict", "Failed on day %1: daily loss limit")
            .arg(day);
    case Kind::FailedMaxLoss:
        return QCoreApplication::translate("TesterVerdict", "Failed on day %1: maximum loss")
            .arg(day);
    case Kind::NotReached:
        return QCoreApplication::translate("TesterVerdict", "Target not reached in %1 days")
            .arg(day);
    }
    return {};
}

QString TesterVerdict::kindCode(Kind kind)
{
    for (const auto &[value, code] : kindCodes) {
        if (value == kind)
            return QLatin1String(code);
    }
    return {};
}

std::optional<TesterVerdict::Kind> TesterVerdict::kindFromCode(const QString &code)
{
    for (const auto &[value, text] : kindCodes) {
        if (code == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

TesterFigures TesterFigures::of(double deposit, const QList<TesterTrade> &trades,
                                double maxDrawdown, double maxDrawdownPct,
                                const std::vector<double> &dayEndEquity)
{
    TesterFigures f;
    f.trades = int(trades.size());
    int wins = 0;
    int streak = 0;
    for (const TesterTrade &t : trades) {
        if (t.profit > 0) {
            f.grossProfit += t.profit;
            ++wins;
            f.largestWin = std::max(f.largestWin, t.profit);
        } else {
            f.grossLoss += t.profit;
            f.largestLoss = std::min(f.largestLoss, t.profit);
        }
        streak = t.profit < 0 ? streak + 1 : 0;
        f.longestLosingStreak = std::max(f.longestLosingStreak, streak);
    }
    // Sums of cents, kept in cents.
    f.grossProfit = std::round(f.grossProfit * 100) / 100;
    f.grossLoss = std::round(f.grossLoss * 100) / 100;
    f.netProfit = std::round((f.grossProfit + f.grossLoss) * 100) / 100;
    if (f.grossLoss < 0)
        f.profitFactor = f.grossProfit / -f.grossLoss;
    if (f.trades > 0) {
        f.expectedPayoff = f.netProfit / f.trades;
        f.winRate = 100.0 * wins / f.trades;
    }
    f.maxDrawdown = std::round(maxDrawdown * 100) / 100;
    f.maxDrawdownPct = maxDrawdownPct;
    if (f.maxDrawdown > 0)
        f.recoveryFactor = f.netProfit / f.maxDrawdown;

    std::vector<double> returns;
    double previous = deposit;
    for (double e : dayEndEquity) {
        if (previous > 0)
            returns.push_back(e / previous - 1);
        previous = e;
    }
    if (returns.size() >= 2) {
        double mean = 0;
        for (double r : returns)
            mean += r;
        mean /= double(returns.size());
        double var = 0;
        for (double r : returns)
            var += (r - mean) * (r - mean);
        var /= double(returns.size() - 1);
        const double sd = std::sqrt(var);
        if (sd > 1e-12)
            f.sharpe = mean / sd * std::sqrt(252.0);
    }
    return f;
}
