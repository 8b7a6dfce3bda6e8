#include "experts/replayaccount.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 dayMs = 86400000;

// An amount rounded to cents, as the server keeps balances and results.
double money(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("ReplayAccount", text);
}

// Whether a price moving from `from` to `to` reaches level, and at which price it fills there:
// the level itself when the price moves through it, the first price beyond when it jumps.
// falling: the level is reached from above (price at or below it).
bool reaches(double from, double to, double level, bool falling, bool gap, double *fill)
{
    const bool hit = falling ? to <= level : to >= level;
    if (!hit)
        return false;
    const bool already = falling ? from <= level : from >= level;
    *fill = gap ? to : (already ? from : level);
    return true;
}

} // namespace

std::array<double, 4> ReplayAccount::path(const Candle &bar)
{
    if (bar.close >= bar.open)
        return {bar.open, bar.low, bar.high, bar.close};
    return {bar.open, bar.high, bar.low, bar.close};
}

ReplayAccount::ReplayAccount(const TesterSettings &settings, qint64 barMs)
    : m_settings(settings), m_barMs(std::max<qint64>(barMs, 4))
{
    m_point = std::pow(10.0, -settings.digits);
    m_halfSpread = std::max(0.0, settings.spreadPoints) * m_point / 2;
    m_balance = money(settings.initialDeposit);
    m_dayStartBalance = m_balance;
    m_peak = m_balance;
    m_lastEquity = m_balance;
}

qint64 ReplayAccount::dayKey(qint64 time) const
{
    const qint64 offset =
        m_settings.rules ? qint64(m_settings.rules->dayStartMinutesUtc) * 60000 : 0;
    const qint64 t = time - offset;
    return t >= 0 ? t / dayMs : -((-t + dayMs - 1) / dayMs);
}

void ReplayAccount::setPrice(double mid, qint64 time)
{
    m_mid = mid;
    m_bid = mid - m_halfSpread;
    m_ask = mid + m_halfSpread;
    m_time = time;
    const qint64 key = dayKey(time);
    if (!m_started || key != m_dayKey) {
        if (m_started)
            m_dayEndEquity.push_back(m_lastEquity);
        m_started = true;
        m_dayKey = key;
        ++m_dayCount;
        m_dayStartBalance = m_balance;
    }
}

double ReplayAccount::toAccount(double quoteAmount) const
{
    if (m_settings.quoteToAccount > 0)
        return quoteAmount * m_settings.quoteToAccount;
    return m_mid > 0 ? quoteAmount / m_mid : quoteAmount;
}

double ReplayAccount::floating(const TesterTrade &t) const
{
    const double diff = t.buy ? m_bid - t.openPrice : t.openPrice - m_ask;
    return toAccount(diff * t.lots * m_settings.contractSize) + t.commission;
}

double ReplayAccount::equity() const
{
    double e = m_balance;
    for (const Position &p : m_open)
        e += floating(p.trade);
    return e;
}

bool ReplayAccount::replayBar(const Candle &bar, const std::function<void(int index)> &onPrice)
{
    if (isDecided())
        return false;
    const std::array<double, 4> prices = path(bar);
    const qint64 quarter = m_barMs / 4;
    m_barLowEquity = equity();
    bool firstLow = true;
    for (int k = 0; k < 4; ++k) {
        const double from = m_started ? m_mid : prices[0];
        const bool gap = k == 0;
        setPrice(prices[std::size_t(k)], bar.time + k * quarter);
        travel(from, prices[std::size_t(k)], gap, prices, k);
        evaluateRules();
        watchEquity();
        if (firstLow) {
            m_barLowEquity = m_lastEquity;
            firstLow = false;
        }
        m_barLowEquity = std::min(m_barLowEquity, m_lastEquity);
        if (isDecided())
            break;
        if (onPrice)
            onPrice(k);
    }
    m_curve.push_back(TesterPoint{bar.time, m_balance, equity(), m_barLowEquity});
    return !isDecided();
}

void ReplayAccount::travel(double fromMid, double toMid, bool gap,
                           const std::array<double, 4> &rest, int index)
{
    const std::size_t before = m_open.size();
    triggerPending(fromMid, toMid, gap);
    // Positions filled on this way are checked from their fill on (stored as the trade's open
    // price); the others from the previous price.
    for (std::size_t i = 0; i < m_open.size();) {
        double start = fromMid;
        if (i >= before) {
            const TesterTrade &t = m_open[i].trade;
            start = t.buy ? t.openPrice - m_halfSpread : t.openPrice + m_halfSpread;
        }
        bool closed = false;
        checkPosition(i, start, toMid, gap, rest, index, &closed);
        if (!closed)
            ++i;
    }
}

void ReplayAccount::triggerPending(double fromMid, double toMid, bool gap)
{
    for (std::size_t i = 0; i < m_pending.size();) {
        const Pending p = m_pending[i];
        const bool buy = p.kind == PendingKind::BuyLimit || p.kind == PendingKind::BuyStop;
        // Buys trigger on the ask, sells on the bid, as the server triggers them.
        const double shift = buy ? m_halfSpread : -m_halfSpread;
        const bool falling = p.kind == PendingKind::BuyLimit || p.kind == PendingKind::SellStop;
        double fill = 0;
        if (reaches(fromMid + shift, toMid + shift, p.price, falling, gap, &fill)) {
            m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
            open(buy, p.lots, fill, p.stopLoss, p.takeProfit);
            continue;
        }
        ++i;
    }
}

void ReplayAccount::checkPosition(std::size_t i, double fromMid, double toMid, bool gap,
                                  const std::array<double, 4> &rest, int index, bool *closed)
{
    const TesterTrade &t = m_open[i].trade;
    // A buy closes at the bid, a sell at the ask.
    const double shift = t.buy ? -m_halfSpread : m_halfSpread;
    const double from = fromMid + shift;
    const double to = toMid + shift;
    double fill = 0;
    if (t.stopLoss > 0 && reaches(from, to, t.stopLoss, t.buy, gap, &fill)) {
        close(i, fill, TesterTrade::Reason::StopLoss);
        *closed = true;
        return;
    }
    if (t.takeProfit > 0 && reaches(from, to, t.takeProfit, !t.buy, gap, &fill)) {
        // Within the bar, a stop that the rest of the way reaches as well came first.
        if (!gap && t.stopLoss > 0) {
            for (int k = index + 1; k < 4; ++k) {
                const double later = rest[std::size_t(k)] + shift;
                if (t.buy ? later <= t.stopLoss : later >= t.stopLoss) {
                    close(i, t.stopLoss, TesterTrade::Reason::StopLoss);
                    *closed = true;
                    return;
                }
            }
        }
        close(i, fill, TesterTrade::Reason::TakeProfit);
        *closed = true;
    }
}

void ReplayAccount::open(bool buy, double lots, double price, double stopLoss, double takeProfit)
{
    TesterTrade t;
    t.ticket = m_nextTicket++;
    t.buy = buy;
    t.lots = lots;
    t.openTime = m_time;
    t.openPrice = price;
    t.stopLoss = stopLoss;
    t.takeProfit = takeProfit;
    t.commission = -money(std::max(0.0, m_settings.commissionPerLot) * lots);
    m_open.push_back(Position{t});
}

void ReplayAccount::close(std::size_t i, double closeBidAsk, TesterTrade::Reason reason)
{
    TesterTrade t = m_open[i].trade;
    m_open.erase(m_open.begin() + std::ptrdiff_t(i));
    const double diff = t.buy ? closeBidAsk - t.openPrice : t.openPrice - closeBidAsk;
    t.closeTime = m_time;
    t.closePrice = closeBidAsk;
    t.profit = money(toAccount(diff * t.lots * m_settings.contractSize) + t.commission);
    t.reason = reason;
    m_balance = money(m_balance + t.profit);
    m_trades.append(t);
}

bool ReplayAccount::marketOrder(bool buy, double lots, double stopLoss, double takeProfit,
                                QString *error)
{
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!m_started)
        return refuse(tr("No price yet"));
    if (isDecided())
        return refuse(tr("The account is no longer active"));
    if (!(lots > 0) || !std::isfinite(lots))
        return refuse(tr("Invalid lot size"));
    if (!std::isfinite(stopLoss) || stopLoss < 0)
        return refuse(tr("Invalid stop loss"));
    if (!std::isfinite(takeProfit) || takeProfit < 0)
        return refuse(tr("Invalid take profit"));
    const double ref = buy ? m_bid : m_ask;
    if (buy) {
        if (stopLoss > 0 && stopLoss >= ref)
            return refuse(tr("Stop loss must be below the bid for a buy"));
        if (takeProfit > 0 && takeProfit <= ref)
            return refuse(tr("Take profit must be above the bid for a buy"));
    } else {
        if (stopLoss > 0 && stopLoss <= ref)
            return refuse(tr("Stop loss must be above the ask for a sell"));
        if (takeProfit > 0 && takeProfit >= ref)
            return refuse(tr("Take profit must be below the ask for a sell"));
    }
    open(buy, lots, buy ? m_ask : m_bid, stopLoss, takeProfit);
    return true;
}

bool ReplayAccount::pendingOrder(PendingKind kind, double lots, double price, double stopLoss,
                                 double takeProfit, QString *error)
{
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (isDecided())
        return refuse(tr("The account is no longer active"));
    if (!(lots > 0) || !std::isfinite(lots))
        return refuse(tr("Invalid lot size"));
    if (!(price > 0) || !std::isfinite(price))
        return refuse(tr("Invalid pending price"));
    const bool buy = kind == PendingKind::BuyLimit || kind == PendingKind::BuyStop;
    if (stopLoss < 0 || takeProfit < 0 || !std::isfinite(stopLoss) || !std::isfinite(takeProfit))
        return refuse(tr("Invalid stop loss"));
    if (buy ? (stopLoss > 0 && stopLoss >= price) || (takeProfit > 0 && takeProfit <= price)
            : (stopLoss > 0 && stopLoss <= price) || (takeProfit > 0 && takeProfit >= price))
        return refuse(tr("Stop loss and take profit must lie on either side of the pending price"));
    m_pending.push_back(Pending{kind, lots, price, stopLoss, takeProfit});
    return true;
}

void ReplayAccount::closeAll(TesterTrade::Reason reason)
{
    while (!m_open.empty()) {
        const TesterTrade &t = m_open.front().trade;
        close(0, t.buy ? m_bid : m_ask, reason);
    }
}

void ReplayAccount::evaluateRules()
{
    if (!m_settings.rules || isDecided())
        return;
    const TesterRules &r = *m_settings.rules;
    const double initial = money(m_settings.initialDeposit);
    const double eq = equity();
    TesterVerdict::Kind kind = TesterVerdict::Kind::None;
    // In the server's order: the target first, then the daily limit, then the total.
    if (r.profitTargetPct > 0 && eq >= initial * (1 + r.profitTargetPct / 100))
        kind = TesterVerdict::Kind::Passed;
    else if (r.dailyLossPct > 0 && eq <= m_dayStartBalance * (1 - r.dailyLossPct / 100))
        kind = TesterVerdict::Kind::FailedDailyLoss;
    else if (r.maxLossPct > 0 && eq <= initial * (1 - r.maxLossPct / 100))
        kind = TesterVerdict::Kind::FailedMaxLoss;
    if (kind == TesterVerdict::Kind::None)
        return;
    m_verdict = TesterVerdict{kind, m_dayCount, m_time};
    // As the server does at a verdict: every position closes at the market, pending orders go.
    closeAll(TesterTrade::Reason::Rule);
    m_pending.clear();
}

void ReplayAccount::watchEquity()
{
    const double eq = equity();
    m_lastEquity = eq;
    if (eq > m_peak)
        m_peak = eq;
    const double fall = m_peak - eq;
    if (fall > m_maxDrawdown)
        m_maxDrawdown = fall;
    if (m_peak > 0 && fall / m_peak * 100 > m_maxDrawdownPct)
        m_maxDrawdownPct = fall / m_peak * 100;
}

void ReplayAccount::finish(TesterTrade::Reason reason)
{
    if (!m_open.empty()) {
        closeAll(reason);
        watchEquity();
        if (!m_curve.empty()) {
            TesterPoint &last = m_curve.back();
            last.balance = m_balance;
            last.equity = m_balance;
            last.lowEquity = std::min(last.lowEquity, m_balance);
        }
    }
    m_pending.clear();
    if (m_started)
        m_dayEndEquity.push_back(m_lastEquity);
    m_started = false;
    if (m_settings.rules && !isDecided() && m_settings.rules->profitTargetPct > 0 &&
        reason == TesterTrade::Reason::End)
        m_verdict = TesterVerdict{TesterVerdict::Kind::NotReached, m_dayCount, m_time};
}

TesterFigures ReplayAccount::figures() const
{
    std::vector<double> days = m_dayEndEquity;
    if (m_started)
        days.push_back(m_lastEquity);
    return TesterFigures::of(money(m_settings.initialDeposit), m_trades, m_maxDrawdown,
                             m_maxDrawdownPct, days);
}
