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

void OrderDialog::setRiskContext(const RiskCalculator &risk, double balance,
                                 const std::optional<RuleHeadroom> &headroom)
{
    m_risk = risk;
    m_balance = balance > 0 ? balance : 0;
    m_headroom = headroom;
    m_riskPercent->setEnabled(m_balance > 0);
    applyRisk();
    updateReadouts();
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
    if (!(stop > 0)) {
        if (!m_headroom)
            return QString();
        // On an account that a loss limit can end, an order without a stop deserves a word.
        *warn = true;
        if (m_headroom->dailyLossLeft)
            return tr("No stop loss: the loss of this order has no limit (daily loss left %1 %2)")
                .arg(formatMoney(*m_headroom->dailyLossLeft), currency);
        return tr("No stop loss: the loss of this order has no limit");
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
    const double loss = -money.amount;
    QString text = *side == Side::Buy
                       ? tr("Buy: loss at stop %1 %2").arg(formatMoney(loss), currency)
                       : tr("Sell: loss at stop %1 %2").arg(formatMoney(loss), currency);
    if (m_balance > 0)
        text += tr(" (%1 % of balance)").arg(QString::number(loss / m_balance * 100, 'f', 2));
    if (m_headroom && m_headroom->exceedsDailyLoss(loss)) {
        *warn = true;
        text += tr(" — more than the daily loss left (%1 %2)")
                    .arg(formatMoney(*m_headroom->dailyLossLeft), currency);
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
    if (!(percent > 0) || !(m_balance > 0))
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
        selectedSymbol(), *side, *side == Side::Buy ? buy : sell, stop, m_balance * percent / 100);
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

bool OrderDialog::confirmDailyLoss(const QString &side)
{
    if (!m_headroom || !m_headroom->dailyLossLeft)
        return true;
    const double stop = OrderRequests::fieldNumber(m_stopLoss->text());
    if (!(stop > 0))
        return true;
    const Side s = side == u"BUY" ? Side::Buy : Side::Sell;
    const RiskCalculator::Money money = m_risk.result(
        selectedSymbol(), s, m_volume->value(), s == Side::Buy ? buyEntry() : sellEntry(), stop);
    if (!money.ok() || !m_headroom->exceedsDailyLoss(-money.amount))
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Daily Loss Limit"),
                    m_headroom->dailyLossQuestion(-money.amount, m_risk.accountCurrency()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("dailyLossConfirmation"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
