#include "sim/tradingengine.h"

#include "sim/pricewalk.h"
#include "sim/simstore.h"
#include "sim/tradingcommon.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

using namespace TradingCommon;

namespace {

constexpr double kMinLot = 0.01;
constexpr double kMaxLot = 1000.0; // the order dialog's upper bound
constexpr int kMaxComment = 200;

// A numeric member: absent leaves *present false; a number or numeric string is read; any
// other type, or a string that is no number, is an error.
bool readNumber(const QJsonObject &o, QLatin1String key, double *out, bool *present)
{
    const QJsonValue v = o.value(key);
    *present = !v.isUndefined() && !v.isNull();
    *out = 0;
    if (!*present)
        return true;
    return readClientNumber(v, out);
}

// Stops, targets and trigger prices further than this factor from the symbol's price can never
// be meant, and far enough out no longer round to a finite number (which the answer would then
// carry as null). Refused as invalid.
constexpr double kMaxLevelFactor = 10;

bool withinReach(double level, const SimPrice &price)
{
    const double mid = (price.bid + price.ask) / 2;
    return std::isfinite(level) && level >= mid / kMaxLevelFactor && level <= mid * kMaxLevelFactor;
}

TradingEngine::Result fail(int status, const QString &message)
{
    return TradingEngine::Result{status, message, {}};
}

TradingEngine::Result storageFailure(SimStore *store)
{
    store->rollback();
    return fail(500, QStringLiteral("Storage error: %1").arg(store->lastError()));
}

} // namespace

TradingEngine::TradingEngine(SimStore *store, PriceWalk *walk, int leverage, QObject *parent)
    : QObject(parent), m_store(store), m_walk(walk), m_leverage(leverage)
{
}

void TradingEngine::reload()
{
    m_accounts.clear();
    m_active.clear();
    for (const SimAccount &a : m_store->accounts())
        m_accounts.insert(a.id, a);
    for (const SimTrade &t : m_store->activeTrades())
        m_active.insert(t.id, t);
}

bool TradingEngine::load(QString *error)
{
    reload();
    error->clear();
    // Swaps are charged once per UTC day to the positions open at the roll-over.
    if (m_store->meta(QStringLiteral("swapDay")).isEmpty())
        m_store->setMeta(QStringLiteral("swapDay"), today());
    chargeSwaps();
    m_swapTimer.setInterval(60000);
    connect(&m_swapTimer, &QTimer::timeout, this, [this]() { chargeSwaps(); });
    m_swapTimer.start();
    return true;
}

bool TradingEngine::seedAccounts(const QString &userId, quint32 seed)
{
    struct Row
    {
        const char *type;
        bool wallet, funded;
        const char *plan;
        int steps, phase;
        double balance, initial;
        const char *status;
        double target, daily, max;
    };
    static const Row rows[] = {
        {"WALLET", true, false, "Wallet", 1, 1, 2500.00, 2500.00, "ACTIVE", 0, 0, 0},
        {"CHALLENGE", false, false, "Korvane 50K", 2, 1, 50000.00, 50000.00, "ACTIVE", 8, 5, 10},
        {"CHALLENGE", false, false, "Korvane 25K", 2, 1, 22312.40, 25000.00, "FAILED", 8, 5, 10},
        {"FUNDED", false, true, "Korvane 100K", 2, 2, 101842.15, 100000.00, "ACTIVE", 0, 5, 10},
        {"DEMO", false, false, "Demo", 1, 1, 10000.00, 10000.00, "ACTIVE", 0, 0, 0},
    };
    QRandomGenerator g(seed ^ qHash(userId, 0U));
    auto id = [&g]() {
        QString s;
        for (int i = 0; i < 24; ++i)
            s.append(QLatin1Char("0123456789abcdef"[g.bounded(16)]));
        return s;
    };
    const qint64 now = nowMs();
    QList<SimAccount> created;
    QList<SimTrade> history;
    if (!m_store->begin())
        return false;
    int n = 0;
    for (const Row &r : rows) {
        SimAccount a;
        a.id = id();
        a.userId = userId;
        a.type = QString::fromLatin1(r.type);
        a.isWallet = r.wallet;
        a.isFunded = r.funded;
        a.planName = QString::fromLatin1(r.plan);
        a.planSteps = r.steps;
        a.phase = r.phase;
        a.balance = r.balance;
        a.initialBalance = r.initial;
        a.dayStartBalance = r.balance;
        a.dayKey = today();
        a.status = QString::fromLatin1(r.status);
        a.leverage = m_leverage;
        a.profitTargetPct = r.target;
        a.dailyLossPct = r.daily;
        a.maxLossPct = r.max;
        a.createdAt = now - qint64(30 - n) * 86400000LL;
        if (!m_store->saveAccount(a)) {
            m_store->rollback();
            return false;
        }
        created.append(a);
        // A few closed trades so the history of the trading accounts is not empty.
        if (a.type == QLatin1String("CHALLENGE") || a.type == QLatin1String("FUNDED")) {
            const QStringList names = {QStringLiteral("EURUSD"), QStringLiteral("XAUUSD"),
                                       QStringLiteral("USDJPY")};
            for (int k = 0; k < 3; ++k) {
                const SimSymbol *s = m_walk->symbol(names.at(k));
                SimTrade t;
                t.id = id();
                t.accountId = a.id;
                t.symbol = s->name;
                t.type = (k % 2) ? QStringLiteral("SELL") : QStringLiteral("BUY");
                t.orderKind = QStringLiteral("MARKET");
                t.status = kClosed;
                t.lotSize = 0.5 + k * 0.25;
                t.entryPrice = roundTo(s->startPrice * (1 - 0.002 * (k + 1)), s->digits);
                t.exitPrice = roundTo(s->startPrice * (1 - 0.001 * (k + 1)), s->digits);
                t.commission = -money(s->commission * t.lotSize);
                const double gross = (t.isBuy() ? 1 : -1) * (t.exitPrice - t.entryPrice) *
                                     t.lotSize * s->contractSize;
                t.pnl = money(m_walk->toUsd(*s, gross) + t.commission);
                t.createdAt = now - qint64(5 - k) * 86400000LL;
                t.closedAt = t.createdAt + 3 * 3600000LL;
                t.updatedAt = t.closedAt;
                t.closeReason = QStringLiteral("MANUAL");
                if (!m_store->saveTrade(t)) {
                    m_store->rollback();
                    return false;
                }
            }
        }
        ++n;
    }
    if (!m_store->commit())
        return false;
    for (const SimAccount &a : created)
        m_accounts.insert(a.id, a);
    return true;
}

QList<SimAccount> TradingEngine::accountsOf(const QString &userId) const
{
    QList<SimAccount> out;
    for (const SimAccount &a : m_accounts)
        if (a.userId == userId)
            out.append(a);
    std::sort(out.begin(), out.end(),
              [](const SimAccount &x, const SimAccount &y) { return x.createdAt < y.createdAt; });
    return out;
}

const SimAccount *TradingEngine::account(const QString &id) const
{
    auto it = m_accounts.constFind(id);
    return it == m_accounts.cend() ? nullptr : &it.value();
}

QJsonObject TradingEngine::accountJson(const SimAccount &account) const
{
    // The day start as the rules see it: a new UTC day starts from the balance of the moment.
    SimAccount a = account;
    rollDay(a);
    QJsonObject o{
        {QStringLiteral("id"), a.id},
        {QStringLiteral("type"), a.type},
        {QStringLiteral("isWallet"), a.isWallet},
        {QStringLiteral("isFunded"), a.isFunded},
        {QStringLiteral("Plan"),
         QJsonObject{{QStringLiteral("name"), a.planName}, {QStringLiteral("steps"), a.planSteps}}},
        {QStringLiteral("phase"), a.phase},
        {QStringLiteral("balance"), money(a.balance)},
        {QStringLiteral("equity"), money(equity(a))},
        {QStringLiteral("initialBalance"), money(a.initialBalance)},
        {QStringLiteral("status"), a.status},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("leverage"), a.leverage},
        {QStringLiteral("profitTarget"), a.profitTargetPct},
        {QStringLiteral("maxDailyLoss"), a.dailyLossPct},
        {QStringLiteral("maxTotalLoss"), a.maxLossPct},
        {QStringLiteral("createdAt"), isoTime(a.createdAt)},
    };
    // The limits the account is held to, as amounts in the account currency, for accounts that
    // have any: the terminal shows how much room is left before one of them ends the account.
    QJsonObject rules;
    if (a.dailyLossPct > 0)
        rules.insert(QStringLiteral("dailyLossLimit"),
                     money(a.dayStartBalance * a.dailyLossPct / 100));
    if (a.maxLossPct > 0)
        rules.insert(QStringLiteral("maxLoss"), money(a.initialBalance * a.maxLossPct / 100));
    if (a.type == QLatin1String("CHALLENGE") && a.profitTargetPct > 0)
        rules.insert(QStringLiteral("profitTarget"),
                     money(a.initialBalance * a.profitTargetPct / 100));
    if (!rules.isEmpty()) {
        o.insert(QStringLiteral("rules"), rules);
        o.insert(QStringLiteral("dayStartBalance"), money(a.dayStartBalance));
    }
    return o;
}

QJsonObject TradingEngine::tradeJson(const SimTrade &t) const
{
    QJsonObject o{
        {QStringLiteral("id"), t.id},
        {QStringLiteral("accountId"), t.accountId},
        {QStringLiteral("symbol"), t.symbol},
        {QStringLiteral("type"), t.type},
        {QStringLiteral("orderKind"), t.orderKind},
        {QStringLiteral("status"), t.status},
        {QStringLiteral("lotSize"), t.lotSize},
        {QStringLiteral("stopLoss"), t.stopLoss},
        {QStringLiteral("takeProfit"), t.takeProfit},
        {QStringLiteral("createdAt"), isoTime(t.createdAt)},
        {QStringLiteral("comment"), t.comment},
    };
    if (t.status == kPending) {
        o.insert(QStringLiteral("pendingPrice"), t.pendingPrice);
        return o;
    }
    o.insert(QStringLiteral("entryPrice"), t.entryPrice);
    o.insert(QStringLiteral("commission"), money(t.commission));
    o.insert(QStringLiteral("swap"), money(t.swap));
    if (t.status == kOpen) {
        const SimPrice p = m_walk->price(t.symbol);
        o.insert(QStringLiteral("pnl"), money(netPnl(t)));
        o.insert(QStringLiteral("margin"), money(t.margin));
        o.insert(QStringLiteral("currentPrice"), t.isBuy() ? p.bid : p.ask);
    } else {
        o.insert(QStringLiteral("pnl"), money(t.pnl));
        o.insert(QStringLiteral("exitPrice"), t.exitPrice);
        o.insert(QStringLiteral("closedAt"), isoTime(t.closedAt));
        o.insert(QStringLiteral("updatedAt"), isoTime(t.updatedAt));
        o.insert(QStringLiteral("closeReason"), t.closeReason);
        if (t.pendingPrice > 0)
            o.insert(QStringLiteral("pendingPrice"), t.pendingPrice);
    }
    return o;
}

QJsonArray TradingEngine::tradesOf(const QString &accountId, const QString &status) const
{
    QList<const SimTrade *> picked;
    for (const SimTrade &t : m_active)
        if (t.accountId == accountId && t.status == status)
            picked.append(&t);
    // Oldest first, as they were placed.
    std::stable_sort(picked.begin(), picked.end(), [](const SimTrade *a, const SimTrade *b) {
        return a->createdAt < b->createdAt;
    });
    QJsonArray out;
    for (const SimTrade *t : std::as_const(picked))
        out.append(tradeJson(*t));
    return out;
}

QJsonArray TradingEngine::openTrades(const QString &accountId) const
{
    return tradesOf(accountId, kOpen);
}

QJsonArray TradingEngine::pendingTrades(const QString &accountId) const
{
    return tradesOf(accountId, kPending);
}

QJsonArray TradingEngine::pnlRows(const QString &userId) const
{
    QJsonArray out;
    for (const SimTrade &t : m_active) {
        if (t.status != kOpen)
            continue;
        const SimAccount *a = account(t.accountId);
        if (!a || a->userId != userId)
            continue;
        out.append(QJsonObject{{QStringLiteral("accountId"), t.accountId},
                               {QStringLiteral("id"), t.id},
                               {QStringLiteral("pnl"), money(netPnl(t))}});
    }
    return out;
}

double TradingEngine::floatingGross(const SimTrade &t) const
{
    const SimSymbol *s = m_walk->symbol(t.symbol);
    if (!s)
        return 0;
    const SimPrice p = m_walk->price(t.symbol);
    const double diff = t.isBuy() ? p.bid - t.entryPrice : t.entryPrice - p.ask;
    return m_walk->toUsd(*s, diff * t.lotSize * s->contractSize);
}

double TradingEngine::netPnl(const SimTrade &t) const
{
    return floatingGross(t) + t.commission + t.swap;
}

double TradingEngine::marginFor(const SimSymbol &s, double lots, double price, int leverage) const
{
    return m_walk->toUsd(s, lots * s.contractSize * price) / std::max(1, leverage);
}

double TradingEngine::equity(const SimAccount &a) const
{
    double e = a.balance;
    for (const SimTrade &t : m_active)
        if (t.accountId == a.id && t.status == kOpen)
            e += netPnl(t);
    return e;
}

double TradingEngine::usedMargin(const QString &accountId) const
{
    double m = 0;
    for (const SimTrade &t : m_active)
        if (t.accountId == accountId && t.status == kOpen)
            m += t.margin;
    return m;
}

const SimTrade *TradingEngine::ownTrade(const QString &userId, const QString &tradeId) const
{
    auto it = m_active.constFind(tradeId);
    if (it == m_active.cend())
        return nullptr;
    const SimAccount *a = account(it->accountId);
    return a && a->userId == userId ? &it.value() : nullptr;
}

QString TradingEngine::validateLevels(const SimSymbol &s, bool buy, bool pending, double reference,
                                      double stopLoss, double takeProfit) const
{
    // Market positions are checked against the price they would close at; pending orders
    // against their trigger price.
    const SimPrice p = m_walk->price(s.name);
    const double ref = pending ? reference : (buy ? p.bid : p.ask);
    const QString where = pending ? QStringLiteral("the pending price")
                                  : (buy ? QStringLiteral("the bid") : QStringLiteral("the ask"));
    if (stopLoss < 0)
        return QStringLiteral("Invalid stop loss");
    if (takeProfit < 0)
        return QStringLiteral("Invalid take profit");
    if (stopLoss > 0 && !withinReach(stopLoss, p))
        return QStringLiteral("Stop loss is too far from the market price");
    if (takeProfit > 0 && !withinReach(takeProfit, p))
        return QStringLiteral("Take profit is too far from the market price");
    if (buy) {
        if (stopLoss > 0 && stopLoss >= ref)
            return QStringLiteral("Stop loss must be below %1 for a buy").arg(where);
        if (takeProfit > 0 && takeProfit <= ref)
            return QStringLiteral("Take profit must be above %1 for a buy").arg(where);
    } else {
        if (stopLoss > 0 && stopLoss <= ref)
            return QStringLiteral("Stop loss must be above %1 for a sell").arg(where);
        if (takeProfit > 0 && takeProfit >= ref)
            return QStringLiteral("Take profit must be below %1 for a sell").arg(where);
    }
    return {};
}

TradingEngine::Result TradingEngine::place(const QString &userId, const QJsonObject &body)
{
    const QJsonValue accountValue = body.value(QLatin1String("accountId"));
    if (!accountValue.isString() || accountValue.toString().isEmpty())
        return fail(400, QStringLiteral("Missing accountId"));
    const SimAccount *a = account(accountValue.toString());
    if (!a || a->userId != userId)
        return fail(404, QStringLiteral("Account not found"));
    if (a->status != kActive)
        return fail(403, QStringLiteral("Account is not active"));

    const QJsonValue symbolValue = body.value(QLatin1String("symbol"));
    const SimSymbol *s = symbolValue.isString() ? m_walk->symbol(symbolValue.toString()) : nullptr;
    if (!s)
        return fail(400, QStringLiteral("Unknown symbol"));

    double lots = 0;
    bool present = false;
    if (!readNumber(body, QLatin1String("lotSize"), &lots, &present) || !present ||
        lots < kMinLot - 1e-9 || lots > kMaxLot + 1e-9 ||
        std::abs(lots * 100 - std::round(lots * 100)) > 1e-6)
        return fail(400, QStringLiteral("Invalid volume"));
    lots = std::round(lots * 100) / 100;

    const QJsonValue kindValue = body.value(QLatin1String("orderKind"));
    const QString kind = kindValue.isUndefined() ? QStringLiteral("MARKET") : kindValue.toString();
    static const QStringList kinds = {QStringLiteral("MARKET"), QStringLiteral("BUY_LIMIT"),
                                      QStringLiteral("SELL_LIMIT"), QStringLiteral("BUY_STOP"),
                                      QStringLiteral("SELL_STOP")};
    if (!kinds.contains(kind))
        return fail(400, QStringLiteral("Invalid order kind"));
    const bool pending = kind != QLatin1String("MARKET");

    const QJsonValue typeValue = body.value(QLatin1String("type"));
    QString type = typeValue.toString();
    if (pending) {
        const QString implied = kind.section(u'_', 0, 0);
        if (!typeValue.isUndefined() && type != implied)
            return fail(400, QStringLiteral("Order type does not match the order kind"));
        type = implied;
    } else if (type != QLatin1String("BUY") && type != QLatin1String("SELL")) {
        return fail(400, QStringLiteral("Invalid order type"));
    }
    const bool buy = type == QLatin1String("BUY");

    double sl = 0, tp = 0, pendingPrice = 0;
    if (!readNumber(body, QLatin1String("stopLoss"), &sl, &present))
        return fail(400, QStringLiteral("Invalid stop loss"));
    if (!readNumber(body, QLatin1String("takeProfit"), &tp, &present))
        return fail(400, QStringLiteral("Invalid take profit"));
    if (!readNumber(body, QLatin1String("pendingPrice"), &pendingPrice, &present))
        return fail(400, QStringLiteral("Invalid pending price"));

    const QJsonValue commentValue = body.value(QLatin1String("comment"));
    if (!commentValue.isUndefined() && !commentValue.isString())
        return fail(400, QStringLiteral("Invalid comment"));
    const QString comment = commentValue.toString().trimmed();
    if (comment.size() > kMaxComment)
        return fail(400, QStringLiteral("Comment too long"));

    if (m_closedMarkets.contains(s->name))
        return fail(400, QStringLiteral("Market closed"));

    const SimPrice p = m_walk->price(s->name);
    if (pending) {
        if (!(pendingPrice > 0))
            return fail(400, QStringLiteral("Invalid pending price"));
        if (!withinReach(pendingPrice, p))
            return fail(400, QStringLiteral("Pending price is too far from the market price"));
        pendingPrice = roundTo(pendingPrice, s->digits);
        if (kind == QLatin1String("BUY_LIMIT") && pendingPrice >= p.ask)
            return fail(400, QStringLiteral("Buy limit price must be below the ask"));
        if (kind == QLatin1String("SELL_LIMIT") && pendingPrice <= p.bid)
            return fail(400, QStringLiteral("Sell limit price must be above the bid"));
        if (kind == QLatin1String("BUY_STOP") && pendingPrice <= p.ask)
            return fail(400, QStringLiteral("Buy stop price must be above the ask"));
        if (kind == QLatin1String("SELL_STOP") && pendingPrice >= p.bid)
            return fail(400, QStringLiteral("Sell stop price must be below the bid"));
    } else if (present && pendingPrice != 0) {
        return fail(400, QStringLiteral("A market order has no pending price"));
    }
    const QString levelError = validateLevels(*s, buy, pending, pendingPrice, sl, tp);
    if (!levelError.isEmpty())
        return fail(400, levelError);

    const qint64 now = nowMs();
    SimTrade t;
    t.id = newId();
    t.accountId = a->id;
    t.symbol = s->name;
    t.type = type;
    t.orderKind = kind;
    t.lotSize = lots;
    t.stopLoss = roundTo(sl, s->digits);
    t.takeProfit = roundTo(tp, s->digits);
    t.comment = comment;
    t.createdAt = now;
    t.updatedAt = now;
    if (pending) {
        t.status = kPending;
        t.pendingPrice = pendingPrice;
    } else {
        t.status = kOpen;
        t.entryPrice = buy ? p.ask : p.bid;
        t.commission = -money(s->commission * lots);
        t.margin = money(marginFor(*s, lots, t.entryPrice, a->leverage));
        if (t.margin > equity(*a) - usedMargin(a->id))
            return fail(400, QStringLiteral("Not enough free margin"));
    }
    if (!m_store->begin() || !m_store->saveTrade(t) || !m_store->commit())
        return storageFailure(m_store);
    m_active.insert(t.id, t);
    emit ordersChanged(userId, t.accountId, false, QString(), t.id);
    Result r;
    r.status = 201;
    r.body = tradeJson(t);
    r.body.insert(QStringLiteral("message"),
                  pending ? QStringLiteral("Order placed") : QStringLiteral("Position opened"));
    return r;
}

TradingEngine::Result TradingEngine::modify(const QString &userId, const QString &tradeId,
                                            const QJsonObject &body)
{
    const SimTrade *current = ownTrade(userId, tradeId);
    if (!current)
        return fail(404, QStringLiteral("Trade not found"));
    const SimSymbol *s = m_walk->symbol(current->symbol);
    SimTrade t = *current;
    bool hasSl = false, hasTp = false, hasPending = false;
    double sl = 0, tp = 0, pendingPrice = 0;
    if (!readNumber(body, QLatin1String("stopLoss"), &sl, &hasSl))
        return fail(400, QStringLiteral("Invalid stop loss"));
    if (!readNumber(body, QLatin1String("takeProfit"), &tp, &hasTp))
        return fail(400, QStringLiteral("Invalid take profit"));
    if (!readNumber(body, QLatin1String("pendingPrice"), &pendingPrice, &hasPending))
        return fail(400, QStringLiteral("Invalid pending price"));
    if (!hasSl && !hasTp && !hasPending)
        return fail(400, QStringLiteral("Nothing to modify"));
    const bool pending = t.status == kPending;
    if (hasPending && !pending)
        return fail(400, QStringLiteral("Only a pending order has a pending price"));
    const SimPrice p = m_walk->price(s->name);
    // Checked before rounding, which turns a huge level into infinity.
    if (hasSl && sl > 0 && !withinReach(sl, p))
        return fail(400, QStringLiteral("Stop loss is too far from the market price"));
    if (hasTp && tp > 0 && !withinReach(tp, p))
        return fail(400, QStringLiteral("Take profit is too far from the market price"));
    if (hasSl)
        t.stopLoss = roundTo(sl, s->digits);
    if (hasTp)
        t.takeProfit = roundTo(tp, s->digits);
    if (hasPending) {
        if (!(pendingPrice > 0))
            return fail(400, QStringLiteral("Invalid pending price"));
        if (!withinReach(pendingPrice, p))
            return fail(400, QStringLiteral("Pending price is too far from the market price"));
        t.pendingPrice = roundTo(pendingPrice, s->digits);
        const QString &k = t.orderKind;
        if ((k == QLatin1String("BUY_LIMIT") && t.pendingPrice >= p.ask) ||
            (k == QLatin1String("SELL_LIMIT") && t.pendingPrice <= p.bid) ||
            (k == QLatin1String("BUY_STOP") && t.pendingPrice <= p.ask) ||
            (k == QLatin1String("SELL_STOP") && t.pendingPrice >= p.bid))
            return fail(400, QStringLiteral("Pending price is on the wrong side of the market"));
    }
    const QString levelError =
        validateLevels(*s, t.isBuy(), pending, t.pendingPrice, t.stopLoss, t.takeProfit);
    if (!levelError.isEmpty())
        return fail(400, levelError);
    t.updatedAt = nowMs();
    if (!m_store->begin() || !m_store->saveTrade(t) || !m_store->commit())
        return storageFailure(m_store);
    m_active.insert(t.id, t);
    emit ordersChanged(userId, t.accountId, false, QString(), t.id);
    Result r;
    r.body = tradeJson(t);
    r.body.insert(QStringLiteral("message"), QStringLiteral("Trade modified"));
    return r;
}

SimTrade TradingEngine::closedCopy(const SimTrade &t, const QString &reason, qint64 now) const
{
    SimTrade c = t;
    const SimPrice p = m_walk->price(t.symbol);
    c.exitPrice = t.isBuy() ? p.bid : p.ask;
    c.pnl = money(netPnl(t));
    c.status = kClosed;
    c.closeReason = reason;
    c.closedAt = now;
    c.updatedAt = now;
    return c;
}

TradingEngine::Result TradingEngine::close(const QString &userId, const QString &tradeId)
{
    const SimTrade *current = ownTrade(userId, tradeId);
    if (!current)
        return fail(404, QStringLiteral("Trade not found"));
    if (current->status != kOpen)
        return fail(400,
                    QStringLiteral("Only an open position can be closed; cancel a pending order"));
    if (m_closedMarkets.contains(current->symbol))
        return fail(400, QStringLiteral("Market closed"));
    const SimTrade c = closedCopy(*current, QStringLiteral("MANUAL"), nowMs());
    SimAccount a = m_accounts.value(c.accountId);
    a.balance = money(a.balance + c.pnl);
    if (!m_store->begin() || !m_store->saveTrade(c) || !m_store->saveAccount(a) ||
        !m_store->commit())
        return storageFailure(m_store);
    m_active.remove(c.id);
    m_accounts.insert(a.id, a);
    emit ordersChanged(userId, c.accountId, false, c.closeReason, c.id);
    evaluateAccount(a.id);
    Result r;
    r.body = tradeJson(c);
    r.body.insert(QStringLiteral("message"), QStringLiteral("Position closed"));
    return r;
}

TradingEngine::Result TradingEngine::cancel(const QString &userId, const QString &tradeId)
{
    const SimTrade *current = ownTrade(userId, tradeId);
    if (!current)
        return fail(404, QStringLiteral("Trade not found"));
    if (current->status != kPending)
        return fail(400, QStringLiteral("Only a pending order can be cancelled"));
    SimTrade c = *current;
    c.status = kCancelled;
    c.closeReason = QStringLiteral("CANCELLED");
    c.closedAt = c.updatedAt = nowMs();
    if (!m_store->begin() || !m_store->saveTrade(c) || !m_store->commit())
        return storageFailure(m_store);
    m_active.remove(c.id);
    emit ordersChanged(userId, c.accountId, false, QString(), c.id);
    Result r;
    r.body = QJsonObject{{QStringLiteral("id"), c.id},
                         {QStringLiteral("status"), c.status},
                         {QStringLiteral("message"), QStringLiteral("Order cancelled")}};
    return r;
}

void TradingEngine::setMarketOpen(const QString &symbol, bool open)
{
    if (open)
        m_closedMarkets.remove(symbol);
    else
        m_closedMarkets.insert(symbol);
}

TradingEngine::Result TradingEngine::setAccount(const QString &accountId, const QJsonObject &args)
{
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end())
        return fail(404, QStringLiteral("Account not found"));
    SimAccount a = it.value();
    double balance = 0;
    bool present = false;
    if (!readNumber(args, QLatin1String("balance"), &balance, &present))
        return fail(400, QStringLiteral("Invalid balance"));
    if (present)
        a.balance = a.dayStartBalance = money(balance);
    const QString status = args.value(QLatin1String("status")).toString();
    if (!status.isEmpty())
        a.status = status;
    if (!m_store->begin() || !m_store->saveAccount(a) || !m_store->commit())
        return storageFailure(m_store);
    const bool statusChanged = a.status != it->status;
    it.value() = a;
    if (statusChanged)
        emit accountUpdated(a.userId, a.id, a.status);
    return Result{200, QString(), accountJson(a)};
}
