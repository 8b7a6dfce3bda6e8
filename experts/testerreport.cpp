#include "experts/testerreport.h"

#include <QCoreApplication>

#include <array>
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
