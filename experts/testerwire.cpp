#include "experts/testerwire.h"

#include <cmath>

namespace TesterWire {

namespace {

constexpr qsizetype maxNameBytes = 4096;

bool finite(double v)
{
    return std::isfinite(v);
}

} // namespace

void writeTest(ExpertWire::Writer &out, const Test &test)
{
    const TesterSettings &s = test.settings;
    out.text(s.symbol)
        .i32(s.digits)
        .f64(s.contractSize)
        .f64(s.quoteToAccount)
        .i64(test.barMs)
        .f64(s.initialDeposit)
        .u8(s.rules ? 1 : 0);
    const TesterRules rules = s.rules.value_or(TesterRules{});
    out.f64(rules.profitTargetPct)
        .f64(rules.dailyLossPct)
        .f64(rules.maxLossPct)
        .i32(rules.dayStartMinutesUtc)
        .f64(s.spreadPoints)
        .f64(s.commissionPerLot)
        .i32(s.handlerBudgetMs)
        .i32(test.orderLimit)
        .i64(test.orderWindowMs)
        .i32(test.maxLines);
}

bool readTest(ExpertWire::Reader &in, Test *test)
{
    TesterSettings &s = test->settings;
    s.symbol = in.text(maxNameBytes);
    s.digits = in.i32();
    s.contractSize = in.f64();
    s.quoteToAccount = in.f64();
    test->barMs = in.i64();
    s.initialDeposit = in.f64();
    const bool hasRules = in.u8() != 0;
    TesterRules rules;
    rules.profitTargetPct = in.f64();
    rules.dailyLossPct = in.f64();
    rules.maxLossPct = in.f64();
    rules.dayStartMinutesUtc = in.i32();
    s.rules = hasRules ? std::optional<TesterRules>(rules) : std::nullopt;
    s.spreadPoints = in.f64();
    s.commissionPerLot = in.f64();
    s.handlerBudgetMs = in.i32();
    test->orderLimit = in.i32();
    test->orderWindowMs = in.i64();
    test->maxLines = in.i32();
    return in.ok() && s.digits >= 0 && s.digits <= 10 && finite(s.contractSize) &&
           finite(s.quoteToAccount) && test->barMs > 0 && finite(s.initialDeposit) &&
           finite(rules.profitTargetPct) && finite(rules.dailyLossPct) &&
           finite(rules.maxLossPct) && rules.dayStartMinutesUtc >= 0 &&
           rules.dayStartMinutesUtc < 1440 && finite(s.spreadPoints) &&
           finite(s.commissionPerLot) && s.handlerBudgetMs > 0 && test->maxLines >= 0;
}

void writeTrade(ExpertWire::Writer &out, const TesterTrade &t)
{
    out.i32(t.ticket)
        .u8(t.buy ? 1 : 0)
        .f64(t.lots)
        .i64(t.openTime)
        .f64(t.openPrice)
        .i64(t.closeTime)
        .f64(t.closePrice)
        .f64(t.stopLoss)
        .f64(t.takeProfit)
        .f64(t.commission)
        .f64(t.profit)
        .u8(quint8(t.reason));
}

bool readTrade(ExpertWire::Reader &in, TesterTrade *t)
{
    t->ticket = in.i32();
    t->buy = in.u8() != 0;
    t->lots = in.f64();
    t->openTime = in.i64();
    t->openPrice = in.f64();
    t->closeTime = in.i64();
    t->closePrice = in.f64();
    t->stopLoss = in.f64();
    t->takeProfit = in.f64();
    t->commission = in.f64();
    t->profit = in.f64();
    const quint8 reason = in.u8();
    if (reason > quint8(TesterTrade::Reason::Stopped))
        return false;
    t->reason = TesterTrade::Reason(reason);
    return in.ok();
}

void writePoint(ExpertWire::Writer &out, const TesterPoint &p)
{
    out.i64(p.time).f64(p.balance).f64(p.equity).f64(p.lowEquity);
}

TesterPoint readPoint(ExpertWire::Reader &in)
{
    TesterPoint p;
    p.time = in.i64();
    p.balance = in.f64();
    p.equity = in.f64();
    p.lowEquity = in.f64();
    return p;
}

void writeFigures(ExpertWire::Writer &out, const TesterFigures &f)
{
    out.f64(f.netProfit)
        .f64(f.grossProfit)
        .f64(f.grossLoss)
        .f64(f.profitFactor)
        .f64(f.expectedPayoff)
        .i32(f.trades)
        .f64(f.winRate)
        .f64(f.largestWin)
        .f64(f.largestLoss)
        .f64(f.maxDrawdown)
        .f64(f.maxDrawdownPct)
        .i32(f.longestLosingStreak)
        .f64(f.sharpe)
        .f64(f.recoveryFactor);
}

TesterFigures readFigures(ExpertWire::Reader &in)
{
    TesterFigures f;
    f.netProfit = in.f64();
    f.grossProfit = in.f64();
    f.grossLoss = in.f64();
    f.profitFactor = in.f64();
    f.expectedPayoff = in.f64();
    f.trades = in.i32();
    f.winRate = in.f64();
    f.largestWin = in.f64();
    f.largestLoss = in.f64();
    f.maxDrawdown = in.f64();
    f.maxDrawdownPct = in.f64();
    f.longestLosingStreak = in.i32();
    f.sharpe = in.f64();
    f.recoveryFactor = in.f64();
    return f;
}

void writeVerdict(ExpertWire::Writer &out, const TesterVerdict &v)
{
    out.u8(quint8(v.kind)).i32(v.day).i64(v.time);
}

bool readVerdict(ExpertWire::Reader &in, TesterVerdict *v)
{
    const quint8 kind = in.u8();
    v->day = in.i32();
    v->time = in.i64();
    if (kind > quint8(TesterVerdict::Kind::NotReached))
        return false;
    v->kind = TesterVerdict::Kind(kind);
    return in.ok();
}

} // namespace TesterWire
