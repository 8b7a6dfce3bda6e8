#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One input an expert declares in its top-level `var Inputs = { name: value, ... };`, in the
// order declared. Values are JSON values: numbers, booleans or texts.
struct TesterInput
{
    QString name;
    QJsonValue value;
    bool operator==(const TesterInput &) const = default;
};

// The challenge rules a test is held to, as the server holds them: percentages of the base
// they apply to. The daily limit is measured from the balance at the start of each trading
// day, the maximum loss and the target from the initial deposit.
struct TesterRules
{
    double profitTargetPct = 0; // 0: no target
    double dailyLossPct = 0;    // 0: no daily limit
    double maxLossPct = 0;      // 0: no total limit
    // When a trading day starts, in minutes after 00:00 UTC (0: at midnight UTC, as the
    // server rolls its days). Days are also what the verdict counts.
    int dayStartMinutesUtc = 0;

    bool operator==(const TesterRules &) const = default;

    // The rules of an account record's amounts: {daily limit, maximum loss, target} with the
    // day-start and initial balances they were taken from. Amounts of 0 give no rule.
    static TesterRules fromAmounts(double dailyLossLimit, double maxLoss, double profitTarget,
                                   double dayStartBalance, double initialBalance);
};

// The history a test replays.
struct TesterPeriod
{
    enum class Kind
    {
        LastBars,  // the newest `bars` closed bars
        DateRange, // bars starting in [fromMs, toMs)
    };
    Kind kind = Kind::LastBars;
    qint64 bars = 1000;
    qint64 fromMs = 0;
    qint64 toMs = 0;

    bool operator==(const TesterPeriod &) const = default;
};

// Everything one test needs besides the history. The pane fills it from its fields; the
// command line from its arguments or a job file (TesterJson).
struct TesterSettings
{
    QString expertPath; // the script; its complete base name is the expert's name
    // The script itself; when empty, the runner reads expertPath.
    QString expertSource;
    QString symbol;
    int digits = 5;
    double contractSize = 100000;
    // Account money per unit of the quote currency. 0: the symbol is the account currency
    // against its quote currency (USDJPY on a USD account), and each profit converts at the
    // replayed price, as the server converts it.
    double quoteToAccount = 1;
    QString timeframe = QStringLiteral("15m");
    TesterPeriod period;
    double initialDeposit = 10000;
    std::optional<TesterRules> rules; // none: no verdict
    // The spread in points. The pane fills in the symbol's current spread or the trader's
    // fixed number; the replay uses this figure as it is (bid = price - spread / 2,
    // ask = price + spread / 2, since the history is of mid prices).
    double spreadPoints = 10;
    bool spreadIsCurrent = true; // for the report: which of the two the figure is
    double commissionPerLot = 0; // charged when a position opens, as the server does
    // Values that replace the declared ones, by name; names the script does not declare are
    // an error of the run.
    QList<TesterInput> inputs;
    // The expert's limits inside its process, as for live experts.
    int handlerBudgetMs = 1000;
    int memoryLimitMb = 512;

    bool operator==(const TesterSettings &) const = default;
};
