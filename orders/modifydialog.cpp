#include "orders/modifydialog.h"

#include "look/brandimages.h"
#include "look/palette.h"
#include "look/sounds.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "trading/orderrequests.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A record value with the given decimals when above 0, else empty.
QString prefill(double number, int digits)
{
    return number > 0 ? formatPrice(number, digits) : QString();
}

} // namespace

ModifyDialog::ModifyDialog(ApiClient *api, const TradeRecord &trade, int digits, QWidget *parent)
    : QDialog(parent), m_api(api), m_trade(trade)
{
    setWindowTitle(tr("Modify Order"));
    setWindowIcon(appIcon());
    setModal(true);
    setMinimumWidth(340);

    const auto field = [this](const char *name, double value, int decimals) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        auto *validator = new QDoubleValidator(0, 1e12, 8, edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        // Group separators refused: "1,100.5" would otherwise pass and read as 0.
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        validator->setLocale(locale);
        edit->setValidator(validator);
        edit->setPlaceholderText(tr("none"));
        edit->setText(prefill(value, decimals));
        return edit;
    };
    if (m_trade.isPending())
        m_price = field("triggerPrice", m_trade.pendingPrice, digits);
    m_stopLoss = field("stopLoss", m_trade.stopLoss, digits);
    m_takeProfit = field("takeProfit", m_trade.takeProfit, digits);

    auto *box = new QVBoxLayout(this);
    auto *header = new QLabel(
        tr("%1 %2 %3").arg(m_trade.symbol, m_trade.type.toLower(), prefill(m_trade.lotSize, 2)),
        this);
    header->setObjectName(QStringLiteral("header"));
    header->setTextFormat(Qt::PlainText);
    header->setStyleSheet(QStringLiteral("font-weight:bold;"));
    box->addWidget(header);

    auto *form = new QFormLayout;
    if (m_price)
        form->addRow(tr("Price:"), m_price);
    form->addRow(tr("Stop Loss:"), m_stopLoss);
    form->addRow(tr("Take Profit:"), m_takeProfit);
    box->addLayout(form);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    // Server messages are shown as they are, never interpreted as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(u"color:" + Palette::offline.name() + u";");
    m_error->hide();
    box->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    m_modify = new QPushButton(tr("Modify"), this);
    m_modify->setObjectName(QStringLiteral("modify"));
    m_modify->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_modify);
    box->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_modify, &QPushButton::clicked, this, &ModifyDialog::submit);
}

void ModifyDialog::submit()
{
    const auto body =
        OrderRequests::modificationBody(m_stopLoss->text(), m_takeProfit->text(),
                                        m_price ? m_price->text() : QString(), m_price != nullptr);
    m_modify->setEnabled(false);
    m_error->hide();
    m_api->put(ApiPaths::modifyTrade(m_trade.id), body, this,
               [this](QNetworkReply *reply) { onModifyFinished(reply); });
}

void ModifyDialog::onModifyFinished(QNetworkReply *reply)
{
    m_modify->setEnabled(true);
    const OrderRequests::Result result = OrderRequests::readReply(reply);
    if (result.outcome == OrderRequests::Outcome::Accepted) {
        playSound(SoundOpen);
        emit modified();
        accept();
        return;
    }
    playSound(SoundError);
    m_error->setText(result.errorText);
    m_error->show();
    if (result.outcome == OrderRequests::Outcome::StateUnknown)
        emit orderStateUnknown();
}
