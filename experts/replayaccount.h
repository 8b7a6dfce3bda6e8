#pragma once

#include "experts/testerreport.h"
#include "experts/testersettings.h"
#include "market/candle.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// The account of a test: positions and pending orders of one symbol, filled and closed on a
// replay of bars, with the server's arithmetic (profit in the account currency, commission
// when a position opens, amounts rounded to cents at the close) and the server's rules
// evaluated on equity at every replayed price.
//
// Each bar is replayed as four prices: the open; then the low and the high, the low first on a
// rising bar (close at or above open) and the high first on a falling one; then the close.
// Between two prices of a bar the price moves through every level in between, so a stop,
// target or pending order whose level lies on the way fills at its level; from one bar's close
// to the next bar's open it jumps, so a level in the gap fills at the open, the first price
// beyond it. When a position's stop and target are both crossed within the bar, the stop is
// taken to come first. Bid and ask are the replayed price less and plus half the spread.
class ReplayAccount
{
public:
    enum class PendingKind
    {
        BuyLimit,
        BuyStop,
        SellLimit,
        SellStop,
    };

    // The four prices of a bar in replay order.
    static std::array<double, 4> path(const Candle &bar);

    ReplayAccount(const TesterSettings &settings, qint64 barMs);

    // Replays one bar: for each of its prices, first the fills the way there brings, then the
    // rules, then onPrice (where the expert runs and may order). Returns false once a rule has
    // decided the verdict: the positions are closed, and the run ends there as the account
    // would.
    bool replayBar(const Candle &bar, const std::function<void(int index)> &onPrice);

    // At the current price. An order the server would refuse (lots not above 0, a stop or
    // target on the wrong side) is refused with the reason; no order after the verdict.
    bool marketOrder(bool buy, double lots, double stopLoss, double takeProfit, QString *error);
    bool pendingOrder(PendingKind kind, double lots, double price, double stopLoss,
                      double takeProfit, QString *error);
    void closeAll(TesterTrade::Reason reason);
    // Closes what is open at the last price (End or Stopped) and the run's last figures.
    void finish(TesterTrade::Reason reason);

    double bid() const { return m_bid; }
    double ask() const { return m_ask; }
    qint64 time() const { return m_time; }
    double balance() const { return m_balance; }
    double equity() const;
    int openCount() const { return int(m_open.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    bool isDecided() const { return m_verdict.kind != TesterVerdict::Kind::None; }

    // Closed trades in the order closed; points one per bar replayed.
    const QList<TesterTrade> &trades() const { return m_trades; }
    const std::vector<TesterPoint> &curve() const { return m_curve; }
    // The verdict so far (None while undecided; NotReached is given by finish()).
    const TesterVerdict &verdict() const { return m_verdict; }
    // The figures of the trades closed and the equity seen so far.
    TesterFigures figures() const;
    int day() const { return m_dayCount; }

private:
    struct Position
    {
        TesterTrade trade;
    };
    struct Pending
    {
        PendingKind kind;
        double lots = 0;
        double price = 0;
        double stopLoss = 0;
        double takeProfit = 0;
    };

    void setPrice(double mid, qint64 time);
    // The fills on the way from the previous price to mid: jump (a gap) or move through.
    void travel(double fromMid, double toMid, bool gap, const std::array<double, 4> &rest,
                int index);
    void triggerPending(double fromMid, double toMid, bool gap);
    void checkPosition(std::size_t i, double fromMid, double toMid, bool gap,
                       const std::array<double, 4> &rest, int index, bool *closed);
    void open(bool buy, double lots, double price, double stopLoss, double takeProfit);
    void close(std::size_t i, double closeBidAsk, TesterTrade::Reason reason);
    double floating(const TesterTrade &t) const;
    double toAccount(double quoteAmount) const;
    void evaluateRules();
    void watchEquity();
    qint64 dayKey(qint64 time) const;

    TesterSettings m_settings;
    qint64 m_barMs = 0;
    double m_halfSpread = 0;
    double m_point = 0;
    double m_mid = 0;
    double m_bid = 0;
    double m_ask = 0;
    qint64 m_time = 0;
    bool m_started = false;

    double m_balance = 0;
    std::vector<Position> m_open;
    std::vector<Pending> m_pending;
    QList<TesterTrade> m_trades;
    int m_nextTicket = 1;
    std::vector<TesterPoint> m_curve;
    double m_barLowEquity = 0;

    qint64 m_dayKey = 0;
    int m_dayCount = 0;
    double m_dayStartBalance = 0;
    TesterVerdict m_verdict;

    double m_peak = 0;
    double m_maxDrawdown = 0;
    double m_maxDrawdownPct = 0;
    std::vector<double> m_dayEndEquity; // the last equity of every finished day
    double m_lastEquity = 0;
};
