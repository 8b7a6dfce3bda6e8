#pragma once

#include "experts/testersettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

// One position of a test, from its fill to its close.
struct TesterTrade
{
    enum class Reason
    {
        StopLoss,   // "SL"
        TakeProfit, // "TP"
        Expert,     // "CLOSE": the expert closed it
        End,        // "END": still open when the history ended, closed at the last price
        Rule,       // "RULE": a rule ended the account (as the server closes at a verdict)
        Stopped,    // "STOP": the run was stopped, closed at the last price replayed
    };

    int ticket = 0; // 1, 2, ... in the order filled
    bool buy = true;
    double lots = 0;
    qint64 openTime = 0; // ms since the epoch, UTC: the time of the replayed price
    double openPrice = 0;
    qint64 closeTime = 0;
    double closePrice = 0;
    double stopLoss = 0; // 0: none
    double takeProfit = 0;
    double commission = 0; // a cost, below or at 0
    double profit = 0;     // net of commission, rounded to cents as the server rounds it
    Reason reason = Reason::End;

    bool operator==(const TesterTrade &) const = default;

    static QString reasonCode(Reason reason);
    static std::optional<Reason> reasonFromCode(const QString &code);
};

// The account after one bar: its time, the balance and the equity at the bar's close and the
// lowest equity any replayed price of the bar gave.
struct TesterPoint
{
    qint64 time = 0; // bar start
    double balance = 0;
    double equity = 0;
    double lowEquity = 0;
    bool operator==(const TesterPoint &) const = default;
};

struct TesterFigures
{
    double netProfit = 0;
    double grossProfit = 0;
    double grossLoss = 0;    // at or below 0
    double profitFactor = 0; // gross profit / -gross loss; 0 without a losing trade
    double expectedPayoff = 0;
    int trades = 0;
    double winRate = 0; // percent of trades with a profit above 0
    double largestWin = 0;
    double largestLoss = 0;    // at or below 0
    double maxDrawdown = 0;    // money, from a peak of equity to a later trough, at every price
    double maxDrawdownPct = 0; // the largest fall as a percent of the peak it fell from
    int longestLosingStreak = 0;
    double sharpe = 0; // of daily equity returns, mean over standard deviation, times sqrt(252)
    double recoveryFactor = 0; // net profit / maximum drawdown; 0 without a drawdown

    bool operator==(const TesterFigures &) const = default;

    // The figures of closed trades (in the order closed) on an account of deposit, with the
    // drawdown seen on equity and the equity at the end of every trading day.
    static TesterFigures of(double deposit, const QList<TesterTrade> &trades, double maxDrawdown,
                            double maxDrawdownPct, const std::vector<double> &dayEndEquity);
};

struct TesterVerdict
{
    enum class Kind
    {
        None,            // no rules
        Passed,          // "Passed on day %1"
        FailedDailyLoss, // "Failed on day %1: daily loss limit"
        FailedMaxLoss,   // "Failed on day %1: maximum loss"
        NotReached,      // "Target not reached in %1 days"
    };
    Kind kind = Kind::None;
    int day = 0;     // trading day of the decision, 1 = the first day replayed; for NotReached the
                     // number of days replayed
    qint64 time = 0; // the replayed price that decided, ms since the epoch (NotReached: the last)

    bool operator==(const TesterVerdict &) const = default;

    // The text the trader reads, empty for None.
    QString text() const;
    static QString kindCode(Kind kind);
    static std::optional<Kind> kindFromCode(const QString &code);
};

// What a test found. Everything in it follows from the settings and the history, so two runs
// of the same test give equal reports (and the same JSON, byte for byte).
struct TesterReport
{
    TesterSettings settings;
    QString expertName;
    qint64 barsTotal = 0;
    qint64 barsDone = 0; // below barsTotal when the run was stopped or ended early
    qint64 firstBarTime = 0;
    qint64 lastBarTime = 0;
    bool partial = false; // stopped before the end of the history
    // Empty when the run went through; otherwise why it did not (the script failed to load,
    // no history, the expert process ended...).
    QString error;
    double finalBalance = 0;
    TesterFigures figures;
    TesterVerdict verdict;
    QList<TesterTrade> trades;
    std::vector<TesterPoint> curve; // one point per bar replayed
    // The expert's lines (Print, Alert, errors), the first ones up to a fixed count.
    QStringList log;
    int droppedLines = 0;

    bool operator==(const TesterReport &) const = default;
};
