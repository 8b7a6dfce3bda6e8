#include "testerfixtures.h"

namespace TesterFixtures {

TesterReport report()
{
    TesterReport r;
    r.settings.expertPath = QStringLiteral("/experts/MA_Cross.js");
    r.settings.symbol = QStringLiteral("EURUSD");
    r.settings.digits = 5;
    r.settings.timeframe = QStringLiteral("1h");
    r.settings.initialDeposit = 10000;
    TesterRules rules;
    rules.profitTargetPct = 10;
    rules.dailyLossPct = 5;
    rules.maxLossPct = 10;
    r.settings.rules = rules;
    r.settings.spreadPoints = 12;
    r.settings.spreadIsCurrent = false;
    r.settings.inputs = {{QStringLiteral("fast"), QJsonValue(10)},
                         {QStringLiteral("slow"), QJsonValue(30)}};
    r.expertName = QStringLiteral("MA_Cross");
    r.barsTotal = 5;
    r.barsDone = 5;
    r.firstBarTime = monday;
    r.lastBarTime = monday + 25 * hourMs;
    r.finalBalance = 9600;

    const struct
    {
        qint64 time;
        double balance;
        double equity;
    } points[] = {{monday, 10000, 10000},
                  {monday + hourMs, 10000, 10050},
                  {monday + 2 * hourMs, 10100, 10100},
                  {monday + 24 * hourMs, 10100, 10000},
                  {monday + 25 * hourMs, 9600, 9600}};
    for (const auto &p : points)
        r.curve.push_back({p.time, p.balance, p.equity, p.equity});

    TesterTrade win;
    win.ticket = 1;
    win.buy = true;
    win.lots = 0.1;
    win.openTime = monday + hourMs;
    win.openPrice = 1.10000;
    win.closeTime = monday + 2 * hourMs;
    win.closePrice = 1.10600;
    win.takeProfit = 1.10600;
    win.commission = -0.70;
    win.profit = 100;
    win.reason = TesterTrade::Reason::TakeProfit;
    TesterTrade flat = win;
    flat.ticket = 2;
    flat.buy = false;
    flat.openTime = monday + 2 * hourMs;
    flat.closeTime = monday + 2 * hourMs;
    flat.closePrice = flat.openPrice;
    flat.takeProfit = 0;
    flat.profit = 0;
    flat.reason = TesterTrade::Reason::Expert;
    TesterTrade loss = win;
    loss.ticket = 3;
    loss.openTime = monday + 24 * hourMs;
    loss.closeTime = monday + 25 * hourMs;
    loss.closePrice = 1.05000;
    loss.stopLoss = 1.05000;
    loss.takeProfit = 0;
    loss.profit = -500;
    loss.reason = TesterTrade::Reason::StopLoss;
    r.trades = {win, flat, loss};

    TesterFigures &f = r.figures;
    f.netProfit = -400;
    f.grossProfit = 100;
    f.grossLoss = -500;
    f.profitFactor = 0.2;
    f.expectedPayoff = -133.33;
    f.trades = 3;
    f.winRate = 33.33;
    f.largestWin = 100;
    f.largestLoss = -500;
    f.maxDrawdown = 1234.5;
    f.maxDrawdownPct = 4.95;
    f.longestLosingStreak = 1;
    f.sharpe = -1.5;
    f.recoveryFactor = -0.32;

    r.verdict.kind = TesterVerdict::Kind::FailedDailyLoss;
    r.verdict.day = 2;
    r.verdict.time = monday + 25 * hourMs;
    r.log = {QStringLiteral("MA_Cross loaded")};
    return r;
}

TesterResultRow row(qint64 index, double fast, double netProfit, TesterVerdict::Kind kind, int day)
{
    TesterResultRow r;
    r.index = index;
    r.inputs = {{QStringLiteral("fast"), QJsonValue(fast)}};
    r.figures.netProfit = netProfit;
    r.figures.trades = static_cast<int>(index) + 1;
    r.verdict.kind = kind;
    r.verdict.day = day;
    return r;
}

} // namespace TesterFixtures
