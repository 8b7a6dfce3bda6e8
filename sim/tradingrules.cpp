// Price-driven work of TradingEngine: pending triggers, stop-loss and take-profit hits, the
// account rules, and the daily swap charge.
#include "sim/tradingengine.h"

#include "sim/pricewalk.h"
#include "sim/simstore.h"
#include "sim/tradingcommon.h"

using namespace TradingCommon;

void TradingEngine::chargeSwaps(bool force)
{
    const QString day = today();
    if (!force && m_store->meta(QStringLiteral("swapDay")) == day)
        return;
    QList<SimTrade> charged;
    for (const SimTrade &t : std::as_const(m_active)) {
        const SimSymbol *s = m_walk->symbol(t.symbol);
        if (t.status != kOpen || !s)
            continue;
        SimTrade c = t;
        c.swap = money(c.swap + (c.isBuy() ? s->swapLong : s->swapShort) * c.lotSize);
        c.updatedAt = nowMs();
        charged.append(c);
    }
    bool ok = m_store->begin();
    for (const SimTrade &c : std::as_const(charged))
        ok = ok && m_store->saveTrade(c);
    ok = ok && m_store->setMeta(QStringLiteral("swapDay"), day) && m_store->commit();
    if (!ok) {
        m_store->rollback();
        return;
    }
    for (const SimTrade &c : std::as_const(charged))
        m_active.insert(c.id, c);
}

void TradingEngine::rollDayNow()
{
    chargeSwaps(true);
    QList<SimAccount> rolled;
    for (const SimAccount &a : std::as_const(m_accounts)) {
        SimAccount r = a;
        r.dayStartBalance = r.balance;
        r.dayKey = today();
        rolled.append(r);
    }
    bool ok = m_store->begin();
    for (const SimAccount &a : std::as_const(rolled))
        ok = ok && m_store->saveAccount(a);
    if (!ok || !m_store->commit()) {
        m_store->rollback();
        return;
    }
    for (const SimAccount &a : std::as_const(rolled))
        m_accounts.insert(a.id, a);
}

void TradingEngine::rollDay(SimAccount &a) const
{
    const QString d = today();
    if (a.dayKey != d) {
        a.dayKey = d;
        a.dayStartBalance = a.balance;
    }
}

void TradingEngine::onPricesMoved(const QStringList &symbols)
{
    const QSet<QString> moved(symbols.cbegin(), symbols.cend());
    const qint64 now = nowMs();
    QList<SimTrade> filled;
    QList<SimTrade> closed;
    for (const SimTrade &t : std::as_const(m_active)) {
        if (!moved.contains(t.symbol) || m_closedMarkets.contains(t.symbol))
            continue;
        const SimAccount *a = account(t.accountId);
        if (!a || a->status != kActive)
            continue;
        const SimPrice p = m_walk->price(t.symbol);
        if (t.status == kPending) {
            const QString &k = t.orderKind;
            const bool hit = (k == QLatin1String("BUY_LIMIT") && p.ask <= t.pendingPrice) ||
                             (k == QLatin1String("BUY_STOP") && p.ask >= t.pendingPrice) ||
                             (k == QLatin1String("SELL_LIMIT") && p.bid >= t.pendingPrice) ||
                             (k == QLatin1String("SELL_STOP") && p.bid <= t.pendingPrice);
            if (!hit)
                continue;
            const SimSymbol *s = m_walk->symbol(t.symbol);
            SimTrade f = t;
            f.status = kOpen;
            f.entryPrice = f.isBuy() ? p.ask : p.bid;
            f.commission = -money(s->commission * f.lotSize);
            f.margin = money(marginFor(*s, f.lotSize, f.entryPrice, a->leverage));
            f.updatedAt = now;
            filled.append(f);
        } else {
            const double closePrice = t.isBuy() ? p.bid : p.ask;
            QString reason;
            if (t.stopLoss > 0 && (t.isBuy() ? closePrice <= t.stopLoss : closePrice >= t.stopLoss))
                reason = QStringLiteral("SL");
            else if (t.takeProfit > 0 &&
                     (t.isBuy() ? closePrice >= t.takeProfit : closePrice <= t.takeProfit))
                reason = QStringLiteral("TP");
            if (!reason.isEmpty())
                closed.append(closedCopy(t, reason, now));
        }
    }
    QSet<QString> touched;
    for (const SimTrade &t : std::as_const(m_active))
        if (t.status == kOpen && moved.contains(t.symbol))
            touched.insert(t.accountId);
    if (!filled.isEmpty() || !closed.isEmpty()) {
        QMap<QString, SimAccount> accounts;
        for (const SimTrade &c : std::as_const(closed)) {
            SimAccount &a = accounts[c.accountId];
            if (a.id.isEmpty())
                a = m_accounts.value(c.accountId);
            a.balance = money(a.balance + c.pnl);
        }
        bool ok = m_store->begin();
        for (const SimTrade &f : std::as_const(filled))
            ok = ok && m_store->saveTrade(f);
        for (const SimTrade &c : std::as_const(closed))
            ok = ok && m_store->saveTrade(c);
        for (const SimAccount &a : std::as_const(accounts))
            ok = ok && m_store->saveAccount(a);
        ok = ok && m_store->commit();
        if (!ok) {
            m_store->rollback();
            qWarning("korvane-sim: storing triggered orders failed: %s",
                     qPrintable(m_store->lastError()));
            return;
        }
        for (const SimTrade &f : std::as_const(filled))
            m_active.insert(f.id, f);
        for (const SimTrade &c : std::as_const(closed))
            m_active.remove(c.id);
        for (const SimAccount &a : std::as_const(accounts))
            m_accounts.insert(a.id, a);
        for (const SimTrade &f : std::as_const(filled)) {
            emit ordersChanged(m_accounts.value(f.accountId).userId, f.accountId, true, QString(),
                               f.id);
            touched.insert(f.accountId);
        }
        for (const SimTrade &c : std::as_const(closed)) {
            emit ordersChanged(m_accounts.value(c.accountId).userId, c.accountId, false,
                               c.closeReason, c.id);
            touched.insert(c.accountId);
        }
    }
    for (const QString &id : std::as_const(touched))
        evaluateAccount(id);
}

void TradingEngine::evaluateAccount(const QString &accountId)
{
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end() || it->status != kActive)
        return;
    SimAccount a = it.value();
    const QString oldDay = a.dayKey;
    rollDay(a);
    const double eq = equity(a);
    QString status;
    QString reason;
    if (a.type == QLatin1String("CHALLENGE") && a.profitTargetPct > 0 &&
        eq >= a.initialBalance * (1 + a.profitTargetPct / 100)) {
        status = QStringLiteral("PASSED");
        reason = QStringLiteral("TARGET");
    } else if (a.dailyLossPct > 0 && eq <= a.dayStartBalance * (1 - a.dailyLossPct / 100)) {
        status = QStringLiteral("FAILED");
        reason = QStringLiteral("DAILY_LOSS");
    } else if (a.maxLossPct > 0 && eq <= a.initialBalance * (1 - a.maxLossPct / 100)) {
        status = QStringLiteral("FAILED");
        reason = QStringLiteral("MAX_LOSS");
    } else {
        const double margin = usedMargin(a.id);
        if (margin > 0 && eq <= margin * 0.5)
            reason = QStringLiteral("STOP_OUT");
    }
    if (reason.isEmpty()) {
        if (a.dayKey == oldDay)
            return;
        if (m_store->begin() && m_store->saveAccount(a) && m_store->commit())
            it.value() = a;
        else
            m_store->rollback();
        return;
    }
    // The rule closes every position at the market and cancels every pending order.
    const qint64 now = nowMs();
    QList<SimTrade> ended;
    for (const SimTrade &t : std::as_const(m_active)) {
        if (t.accountId != a.id)
            continue;
        if (t.status == kOpen) {
            const SimTrade c = closedCopy(t, reason, now);
            a.balance = money(a.balance + c.pnl);
            ended.append(c);
        } else if (!status.isEmpty()) {
            SimTrade c = t;
            c.status = kCancelled;
            c.closeReason = reason;
            c.closedAt = c.updatedAt = now;
            ended.append(c);
        }
    }
    if (!status.isEmpty())
        a.status = status;
    bool ok = m_store->begin();
    for (const SimTrade &c : std::as_const(ended))
        ok = ok && m_store->saveTrade(c);
    ok = ok && m_store->saveAccount(a) && m_store->commit();
    if (!ok) {
        m_store->rollback();
        qWarning("korvane-sim: storing an account rule failed: %s",
                 qPrintable(m_store->lastError()));
        return;
    }
    for (const SimTrade &c : std::as_const(ended))
        m_active.remove(c.id);
    it.value() = a;
    for (const SimTrade &c : std::as_const(ended))
        emit ordersChanged(a.userId, a.id, false, c.status == kClosed ? c.closeReason : QString(),
                           c.id);
    if (!status.isEmpty())
        emit accountUpdated(a.userId, a.id, a.status);
}
