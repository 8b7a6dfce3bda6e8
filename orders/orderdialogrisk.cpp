#include "orders/orderdialog.h"

#include "look/palette.h"
#include "net/records.h"
#include "trading/orderrequests.h"
#include "trading/panetext.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

// The money readouts under the stop-loss and take-profit fields, the "Risk %" entry and the
// question before an order that would take more than the day's loss left.

namespace {

using Side = RiskCalculator::Side;

const QString readoutStyle = u"color:" + Palette::orderNote.name() + u";";
const QString warningStyle = u"color:" + Palette::orderRiskWarning.name() + u";";

void setReadout(QFormLayout *form, QLabel *label, const QString &text, bool warn)
{
    if (label->text() != text)
        label->setText(text);
    const QString &style = warn ? warningStyle : readoutStyle;
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
    form->setRowVisible(label, !text.isEmpty());
}

} // namespace

void OrderDialog::setRiskContext(const RiskCalculator &risk, RuleGuard *guard)
{
    m_risk = risk;
    m_riskBalance = -1;
    if (m_guard)
        m_guard->disconnect(this);
    m_guard = guard;
    // The figures follow the account while the dialog is open: the daily loss left is the
    // summary line's, not a snapshot of when it opened. The risk entry refills the volume
    // only when the balance it takes a share of changes, not as the equity moves.
    const auto follow = [this] {
        const double base = balance();
        m_riskPercent->setEnabled(base > 0);
        if (base != m_riskBalance) {
            m_riskBalance = base;
            applyRisk();
        }
        updateReadouts();
        updateSendState();
    };
    if (m_guard)
        connect(m_guard, &RuleGuard::changed, this, follow);
    follow();
}

void OrderDialog::setPriceFreshness(PriceFreshness *freshness)
{
    if (m_freshness)
        m_freshness->disconnect(this);
    m_freshness = freshness;
    if (m_freshness) {
        connect(m_freshness, &PriceFreshness::stateChanged, this, &OrderDialog::updateSendState);
        connect(m_freshness, &PriceFreshness::stalePricesChanged, this,
                &OrderDialog::updateSendState);
    }
    updateSendState();
}

const RuleGuard *OrderDialog::guard() const
{
    return m_guard && m_guard->accountId() == m_accountId ? m_guard.data() : nullptr;
}

double OrderDialog::balance() const
{
    const RuleGuard *g = guard();
    return g ? std::max(0.0, g->balance()) : 0;
}

std::optional<RuleHeadroom> OrderDialog::headroom() const
{
    const RuleGuard *g = guard();
    return g ? g->headroom() : std::nullopt;
}

void OrderDialog::updateSendState()
{
    const RuleGuard *g = guard();
    const QString blocked = g ? g->blockedReason() : QString();
    QString notice = blocked;
    const QString symbol = selectedSymbol();
    if (m_freshness && !symbol.isEmpty()) {
        const auto stale = m_freshness->stalePrices().constFind(symbol);
        if (!m_freshness->pricesLive() || stale != m_freshness->stalePrices().cend()) {
            const qint64 age = m_freshness->priceAgeMs(symbol);
            const QString old =
                age < 0 ? tr("No live prices") : tr("Prices are %1 s old").arg(age / 1000);
            notice = notice.isEmpty() ? old : notice + u'\n' + old;
        }
    }
    if (m_sendNotice->text() != notice)
        m_sendNotice->setText(notice);
    m_sendNotice->setVisible(!notice.isEmpty());
    for (QPushButton *button : {m_sell, m_buy}) {
        button->setEnabled(!m_busy && blocked.isEmpty());
        button->setToolTip(blocked);
        button->setAccessibleDescription(blocked);
    }
}

double OrderDialog::buyEntry() const
{
    if (m_type == Market)
        return m_risk.ask(selectedSymbol());
    return OrderRequests::fieldNumber(m_price->text());
}

double OrderDialog::sellEntry() const
{
    if (m_type == Market)
        return m_risk.bid(selectedSymbol());
    return OrderRequests::fieldNumber(m_price->text());
}

QString OrderDialog::unavailableText(const RiskCalculator::Money &money, const QString &what) const
{
    if (money.state == RiskCalculator::Money::State::NoConversion) {
        const QString quote = RiskCalculator::quoteCurrency(symbolRecord(selectedSymbol()));
        if (quote.isEmpty())
            return tr("%1: no conversion to %2 available").arg(what, m_risk.accountCurrency());
        return tr("%1: no conversion from %2 to %3 available")
            .arg(what, quote, m_risk.accountCurrency());
    }
    return tr("%1: waiting for prices").arg(what);
}

QString OrderDialog::stopReadout(bool *warn) const
{
    *warn = false;
    const QString currency = m_risk.accountCurrency();
    const double stop = OrderRequests::fieldNumber(m_stopLoss->text());
    const std::optional<RuleHeadroom> room = headroom();
    if (!(stop > 0)) {
        if (!room)
            return QString();
        // On an account that a loss limit can end, an order without a stop deserves a word:
        // how far the price may go before the day is lost.
        *warn = true;
        if (!room->dailyLossLeft)
            return tr("No stop loss: the loss of this order has no limit");
        QString text =
            tr("No stop loss: the loss of this order has no limit (daily loss left %1 %2)")
                .arg(formatMoney(*room->dailyLossLeft), currency);
        // The side that would move the least is not known before Sell or Buy: both are
        // counted from the side's entry, which differ only by the spread.
        const double from = buyEntry();
        const RuleGuard::NoStopMove move =
            guard()->noStopMove(selectedSymbol(), m_volume->value(), from, true, m_risk);
        if (move.ok())
            text += u'\n' + RuleGuard::noStopMoveText(move);
        return text;
    }
    const QString what = tr("Loss at stop");
    const double buy = buyEntry();
    const double sell = sellEntry();
    if (!(buy > 0) || !(sell > 0))
        return m_type == Market ? tr("%1: waiting for prices").arg(what)
                                : tr("%1: enter the trigger price").arg(what);
    const std::optional<Side> side = RiskCalculator::sideOfStop(stop, buy, sell);
    if (!side)
        return m_type == Market ? tr("%1: the stop lies between bid and ask").arg(what)
                                : tr("%1: the stop is at the trigger price").arg(what);
    const RiskCalculator::Money money = m_risk.result(selectedSymbol(), *side, m_volume->value(),
                                                      *side == Side::Buy ? buy : sell, stop);
    if (!money.ok())
        return unavailableText(money, what);
    // The commission is paid when the order fills: it is lost at the stop as well.
    const double loss = -money.amount + m_risk.commission(selectedSymbol(), m_volume->value());
    QString text = *side == Side::Buy
                       ? tr("Buy: loss at stop %1 %2").arg(formatMoney(loss), currency)
                       : tr("Sell: loss at stop %1 %2").arg(formatMoney(loss), currency);
    if (const double base = balance(); base > 0)
        text += tr(" (%1 % of balance)").arg(PaneText::shareText(loss / base * 100));
    if (room && room->exceedsDailyLoss(loss)) {
        *warn = true;
        text += tr(" — more than the daily loss left (%1 %2)")
                    .arg(formatMoney(*room->dailyLossLeft), currency);
    }
    return text;
}

QString OrderDialog::targetReadout() const
{
    const double target = OrderRequests::fieldNumber(m_takeProfit->text());
    if (!(target > 0))
        return QString();
    const QString what = tr("Gain at target");
    const double buy = buyEntry();
    const double sell = sellEntry();
    if (!(buy > 0) || !(sell > 0))
        return m_type == Market ? tr("%1: waiting for prices").arg(what)
                                : tr("%1: enter the trigger price").arg(what);
    const std::optional<Side> side = RiskCalculator::sideOfTarget(target, buy, sell);
    if (!side)
        return m_type == Market ? tr("%1: the target lies between bid and ask").arg(what)
                                : tr("%1: the target is at the trigger price").arg(what);
    const RiskCalculator::Money money = m_risk.result(selectedSymbol(), *side, m_volume->value(),
                                                      *side == Side::Buy ? buy : sell, target);
    if (!money.ok())
        return unavailableText(money, what);
    const QString amount = formatMoney(money.amount);
    return *side == Side::Buy
               ? tr("Buy: gain at target %1 %2").arg(amount, m_risk.accountCurrency())
               : tr("Sell: gain at target %1 %2").arg(amount, m_risk.accountCurrency());
}

void OrderDialog::updateReadouts()
{
    bool warn = false;
    QString stopText = stopReadout(&warn);
    if (!m_riskNote.isEmpty())
        stopText = stopText.isEmpty() ? m_riskNote : stopText + u'\n' + m_riskNote;
    setReadout(m_form, m_stopReadout, stopText, warn);
    setReadout(m_form, m_targetReadout, targetReadout(), false);
}

void OrderDialog::applyRisk()
{
    m_riskWaiting = false;
    m_riskNote.clear();
    const double percent = m_riskPercent->value();
    const double base = balance();
    if (!(percent > 0) || !(base > 0))
        return;
    const double stop = OrderRequests::fieldNumber(m_stopLoss->text());
    if (!(stop > 0)) {
        m_riskNote = tr("Risk %: enter a stop loss to size the order");
        return;
    }
    const double buy = buyEntry();
    const double sell = sellEntry();
    if (!(buy > 0) || !(sell > 0)) {
        m_riskWaiting = m_type == Market;
        return;
    }
    const std::optional<Side> side = RiskCalculator::sideOfStop(stop, buy, sell);
    if (!side)
        return;
    const RiskCalculator::Volume volume = m_risk.volumeForLoss(
        selectedSymbol(), *side, *side == Side::Buy ? buy : sell, stop, base * percent / 100);
    switch (volume.state) {
    case RiskCalculator::Money::State::NoPrice:
        m_riskWaiting = true;
        return;
    case RiskCalculator::Money::State::NoConversion:
        m_riskNote = tr("Risk %: no conversion to %1 available").arg(m_risk.accountCurrency());
        return;
    case RiskCalculator::Money::State::Ok:
        break;
    }
    if (volume.lots < RiskCalculator::volumeStep) {
        m_riskNote = tr("Risk %: %1 % of the balance is less than 0.01 lot at this stop")
                         .arg(QString::number(percent, 'f', 2));
        return;
    }
    m_volume->setValue(volume.lots);
}

bool OrderDialog::confirmWithGuard(const QString &side)
{
    const RuleGuard *g = guard();
    if (!g)
        return true;
    RuleGuard::Order order;
    order.path = RuleGuard::Path::OrderDialog;
    order.symbol = selectedSymbol();
    order.side = side == u"BUY" ? Side::Buy : Side::Sell;
    order.lots = m_volume->value();
    order.from = order.side == Side::Buy ? buyEntry() : sellEntry();
    order.stop = OrderRequests::fieldNumber(m_stopLoss->text());
    const RuleGuard::Verdict verdict = g->check(order, m_risk);
    switch (verdict.kind) {
    case RuleGuard::Verdict::Kind::Pass:
        return true;
    case RuleGuard::Verdict::Kind::Refuse:
        showError(verdict.text);
        return false;
    case RuleGuard::Verdict::Kind::Ask:
        break;
    }
    QMessageBox box(QMessageBox::Warning, tr("Daily Loss Limit"), verdict.text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("dailyLossConfirmation"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
