#include "trading/ruleguard.h"

#include "net/records.h"

#include <algorithm>
#include <cmath>

RuleGuard::RuleGuard(QObject *parent) : QObject(parent) {}

void RuleGuard::setAccount(const AccountRecord &account)
{
    const QString &id = account.id;
    const QString &status = account.status;
    QString currency = account.currency.trimmed().toUpper();
    if (currency.isEmpty())
        currency = QStringLiteral("USD");
    const std::optional<RuleHeadroom::Rules> rules = RuleHeadroom::rulesOf(account);
    if (id == m_accountId && status == m_status && currency == m_currency && rules == m_rules)
        return;
    if (id != m_accountId)
        m_known = false;
    m_accountId = id;
    m_status = status;
    m_currency = currency;
    m_rules = rules;
    emit changed();
}

void RuleGuard::setFigures(bool known, double balance, double equity)
{
    if (known == m_known && balance == m_balance && equity == m_equity)
        return;
    m_known = known;
    m_balance = balance;
    m_equity = equity;
    emit changed();
}

std::optional<RuleHeadroom> RuleGuard::headroom() const
{
    if (!m_known || !m_rules)
        return std::nullopt;
    return RuleHeadroom::compute(*m_rules, m_equity);
}

QString RuleGuard::statusWord(const QString &status)
{
    if (status.isEmpty() || status == u"ACTIVE")
        return QString();
    if (status == u"FAILED")
        return tr("Failed");
    if (status == u"PASSED")
        return tr("Passed");
    // A status the terminal has no word for is shown as the server names it, as a word.
    return status.left(1).toUpper() + status.mid(1).toLower().replace(u'_', u' ');
}

QString RuleGuard::statusWord() const
{
    return statusWord(m_status);
}

QString RuleGuard::blockedReason() const
{
    const QString word = statusWord();
    return word.isEmpty() ? QString() : tr("Account is not active (%1)").arg(word);
}

void RuleGuard::setNoStopPips(int pips)
{
    pips = std::max(0, pips);
    if (pips == m_noStopPips)
        return;
    m_noStopPips = pips;
    emit changed();
}

void RuleGuard::setOneClickAsks(bool on)
{
    if (on == m_oneClickAsks)
        return;
    m_oneClickAsks = on;
    emit changed();
}

RuleGuard::NoStopMove RuleGuard::noStopMove(const QString &symbol, double lots, double from,
                                            bool paysCommission, const RiskCalculator &risk) const
{
    NoStopMove move;
    const std::optional<RuleHeadroom> room = headroom();
    if (!room || !room->dailyLossLeft)
        return move;
    // pipValue is the money of a pip on a currency pair, of a point on any other symbol.
    const RiskCalculator::Money step = risk.pipValue(symbol, lots);
    move.state = step.state;
    if (!step.ok())
        return move;
    if (!(step.amount > 0)) {
        move.state = RiskCalculator::Money::State::NoPrice;
        return move;
    }
    move.pips = risk.countsPips(symbol);
    if (move.pips) {
        move.threshold = m_noStopPips;
    } else {
        if (!(from > 0)) {
            move.state = RiskCalculator::Money::State::NoPrice;
            return move;
        }
        const double point = std::pow(10.0, -risk.digits(symbol));
        constexpr double pipOfAUnitPrice = 0.0001;
        move.threshold = std::round(m_noStopPips * pipOfAUnitPrice * from / point);
    }
    const double left =
        *room->dailyLossLeft - (paysCommission ? risk.commission(symbol, lots) : 0.0);
    move.move = std::max(0.0, left) / step.amount;
    return move;
}

QString RuleGuard::noStopMoveText(const NoStopMove &move)
{
    return move.pips ? tr("The daily loss left is used up by a move of %1 pips")
                           .arg(QString::number(move.move, 'f', 1))
                     : tr("The daily loss left is used up by a move of %1 points")
                           .arg(QString::number(std::floor(move.move), 'f', 0));
}

RuleGuard::Verdict RuleGuard::check(const Order &order, const RiskCalculator &risk) const
{
    const QString blocked = blockedReason();
    if (!blocked.isEmpty())
        return Verdict{Verdict::Kind::Refuse, blocked};
    const std::optional<RuleHeadroom> room = headroom();
    if (!room || !room->dailyLossLeft)
        return {};
    const bool expert = order.path == Path::Expert;
    if (order.stop > 0) {
        const RiskCalculator::Money money =
            risk.result(order.symbol, order.side, order.lots, order.from, order.stop);
        if (!money.ok())
            return {};
        const double loss =
            -money.amount +
            (order.paysCommission ? risk.commission(order.symbol, order.lots) : 0.0);
        if (!room->exceedsDailyLoss(loss))
            return {};
        return expert ? Verdict{Verdict::Kind::Refuse, room->dailyLossWarning(loss, m_currency)}
                      : Verdict{Verdict::Kind::Ask, room->dailyLossQuestion(loss, m_currency)};
    }
    if (m_noStopPips <= 0 || (order.path == Path::OneClick && !m_oneClickAsks))
        return {};
    const NoStopMove move =
        noStopMove(order.symbol, order.lots, order.from, order.paysCommission, risk);
    if (!move.ok() || move.move >= move.threshold)
        return {};
    const QString text = noStopMoveText(move) + u'.';
    return expert
               ? Verdict{Verdict::Kind::Refuse, text}
               : Verdict{Verdict::Kind::Ask, text + QStringLiteral("\n\n") + tr("Send it anyway?")};
}

RuleGuard::Verdict RuleGuard::checkChange(const TradeRecord &trade, const QJsonObject &body,
                                          Path path, const RiskCalculator &risk) const
{
    const QLatin1String stopKey("stopLoss");
    const QLatin1String triggerKey("pendingPrice");
    const double stop = body.contains(stopKey) ? jsonNumber(body.value(stopKey)) : trade.stopLoss;
    const double trigger =
        body.contains(triggerKey) ? jsonNumber(body.value(triggerKey)) : trade.pendingPrice;
    const bool pending = trade.isPending();
    const bool stopMoves = stop != trade.stopLoss;
    const bool triggerMoves = pending && trigger != trade.pendingPrice;
    if (!stopMoves && !triggerMoves)
        return blockedReason().isEmpty() ? Verdict{}
                                         : Verdict{Verdict::Kind::Refuse, blockedReason()};
    Order order;
    order.path = path;
    order.symbol = trade.symbol;
    order.side = trade.side;
    order.lots = trade.lotSize;
    // An open position has lost what its profit shows already (the equity counts it): what
    // its stop adds is the way from the price it would close at now. A pending order has not
    // started and still pays its commission: from its trigger.
    order.from = pending         ? trigger
                 : trade.isBuy() ? risk.bid(order.symbol)
                                 : risk.ask(order.symbol);
    order.stop = stop > 0 ? stop : 0;
    order.paysCommission = pending;
    return check(order, risk);
}
