#include "orders/orderdialog.h"

#include "look/brandimages.h"
#include "look/iconpainter.h"
#include "look/palette.h"
#include "look/sounds.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "orders/tickchartwidget.h"
#include "trading/orderrequests.h"
#include "trading/panetext.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The most quotes the tick chart keeps.
constexpr int maxTicks = 400;

const QString typeButtonStyle =
    u"QPushButton{ text-align:left; padding:8px 10px; border:none;background:transparent; "
    u"color:" +
    Palette::orderText.name() + u"; }QPushButton:checked{ background:" + Palette::orderBase.name() +
    u"; border-left:3px solid " + Palette::orderTypeMark.name() +
    u";font-weight:bold; }QPushButton:hover{ background:" + Palette::orderTypeHover.name() +
    u"; }QPushButton:focus{ border:1px solid " + Palette::orderFocus.name() +
    u"; padding:7px 9px; }QPushButton:checked:focus{ border:1px solid " +
    Palette::orderFocus.name() + u"; border-left:3px solid " + Palette::orderTypeMark.name() +
    u"; padding:7px 9px 7px 10px; }";
const QString toolButtonStyle =
    u"QPushButton{ text-align:left; padding:6px 10px; border:none;background:transparent; "
    u"color:" +
    Palette::orderToolText.name() + u"; } QPushButton:hover{ background:" +
    Palette::orderTypeHover.name() + u"; }QPushButton:focus{ border:1px solid " +
    Palette::orderFocus.name() + u"; padding:5px 9px; }";

// The C locale with group separators refused: the validator would otherwise let "1,100.5"
// through, which then reads as no price at all and drops a stop the user typed.
QLocale plainNumberLocale()
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QLineEdit *priceField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    auto *validator = new QDoubleValidator(0, 1e12, 8, field);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(plainNumberLocale());
    field->setValidator(validator);
    return field;
}

QString sideButtonStyle(const Palette::Color &colour)
{
    // Disabled (an account that takes no orders, a request under way) it must not look ready.
    return u"QPushButton{background:" + Palette::orderSideFace.name() + u";border:1px solid " +
           Palette::orderSideBorder.name() + u";color:" + colour.name() +
           u";font-weight:bold;}QPushButton:hover{background:" + Palette::orderSideHover.name() +
           u";}QPushButton:focus{border:2px solid " + colour.name() +
           u";}QPushButton:disabled{background:" + Palette::orderSideDisabled.name() +
           u";border-color:" + Palette::orderSideDisabledBorder.name() + u";color:" +
           Palette::muted.name() + u";}";
}

} // namespace

OrderDialog::OrderDialog(ApiClient *api, WsClient *feed, const QList<SymbolRecord> &symbols,
                         const QString &accountId, const QString &symbol, QWidget *parent)
    : QDialog(parent), m_api(api), m_accountId(accountId), m_symbols(symbols)
{
    m_risk.setSymbols(m_symbols);
    setModal(true);
    setWindowIcon(appIcon());
    setMinimumSize(920, 440);
    setStyleSheet(styleSheet() + u"OrderDialog{background:" + Palette::orderBase.name() +
                  u";}QLabel{color:" + Palette::orderText.name() +
                  u";} QLineEdit,QComboBox,QDoubleSpinBox{background:" + Palette::orderBase.name() +
                  u";color:" + Palette::orderText.name() + u";border:1px solid " +
                  Palette::orderFieldBorder.name() +
                  u";padding:3px;}QLineEdit:focus,QComboBox:focus,QDoubleSpinBox:focus{"
                  u"border-color:" +
                  Palette::orderFocus.name() + u";}");

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildTypePanel());
    columns->addWidget(buildEntryPanel(), 1);

    m_tickChart = new TickChartWidget(this);
    m_tickChart->setObjectName(QStringLiteral("tickChart"));
    m_tickChart->setMinimumWidth(200);
    m_tickChart->setFixedWidth(300);
    m_tickChart->setAttribute(Qt::WA_StyledBackground);
    m_tickChart->setStyleSheet(u"background:" + Palette::orderBase.name() + u";");
    columns->addWidget(m_tickChart);

    for (const SymbolRecord &record : m_symbols)
        m_symbolBox->addItem(tr("%1, %2").arg(record.name, record.description), record.name);
    if (!symbol.isEmpty()) {
        const int index =
            m_symbolBox->findData(symbol, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            m_symbolBox->setCurrentIndex(index);
    }

    connect(m_typeGroup, &QButtonGroup::idClicked, this, &OrderDialog::setOrderType);
    connect(m_symbolBox, &QComboBox::currentIndexChanged, this, &OrderDialog::onSymbolChanged);
    connect(m_sell, &QPushButton::clicked, this, [this] { placeOrder(QStringLiteral("SELL")); });
    connect(m_buy, &QPushButton::clicked, this, [this] { placeOrder(QStringLiteral("BUY")); });
    // The readouts follow every edit; the risk entry refills the volume when it or the levels
    // it depends on change, never on a mere price move.
    for (QLineEdit *field : {m_stopLoss, m_takeProfit, m_price}) {
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            if (field != m_takeProfit)
                applyRisk();
            updateReadouts();
        });
    }
    connect(m_volume, &QDoubleSpinBox::valueChanged, this, &OrderDialog::updateReadouts);
    connect(m_riskPercent, &QDoubleSpinBox::valueChanged, this, [this] {
        applyRisk();
        updateReadouts();
    });
    if (feed)
        connect(feed, &WsClient::quotesUpdated, this, &OrderDialog::onPrices);

    m_typeGroup->button(Market)->setChecked(true);
    setOrderType(Market);
    onSymbolChanged();

    // Keyboard users start at the symbol and meet the entry fields in reading order, then the
    // sides, then the order types of the left column (the panel built first would otherwise
    // come first and take the initial focus).
    const QList<QWidget *> chain{m_symbolBox,
                                 m_volume,
                                 m_riskPercent,
                                 m_stopLoss,
                                 m_takeProfit,
                                 m_price,
                                 m_comment,
                                 m_sell,
                                 m_buy,
                                 m_typeGroup->button(Market),
                                 m_typeGroup->button(Limit),
                                 m_typeGroup->button(Stop),
                                 m_typeGroup->button(StopLimit),
                                 findChild<QPushButton *>(QStringLiteral("minimizeButton"))};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
    m_symbolBox->setFocus();
}

QWidget *OrderDialog::buildTypePanel()
{
    auto *panel = new QWidget(this);
    panel->setFixedWidth(200);
    panel->setStyleSheet(u"background:" + Palette::orderTypePanel.name() + u";");
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(8, 12, 8, 12);
    box->setSpacing(2);

    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->setExclusive(true);
    const struct
    {
        OrderType type;
        QString text;
        QIcon icon;
        const char *name;
    } types[] = {
        {Market, tr("Market Execution"), iconExperts(), "typeMarket"},
        {Limit, tr("Limit Order"), iconHLine(), "typeLimit"},
        {Stop, tr("Stop Order"), iconTrendLine(), "typeStop"},
        {StopLimit, tr("Stop Limit Order"), iconTrendLine(), "typeStopLimit"},
    };
    for (const auto &type : types) {
        auto *button = new QPushButton(type.icon, type.text, panel);
        button->setObjectName(QLatin1String(type.name));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(typeButtonStyle);
        m_typeGroup->addButton(button, type.type);
        box->addWidget(button);
    }
    QAbstractButton *stopLimit = m_typeGroup->button(StopLimit);
    stopLimit->setEnabled(false);
    stopLimit->setToolTip(tr("Not available on this platform"));

    box->addStretch();
    const struct
    {
        QString text;
        QIcon icon;
    } tools[] = {
        {tr("One Click Trading"), iconExperts()},
        {tr("Tick Chart"), iconTickChart()},
        {tr("Depth of Market"), iconDepth()},
    };
    for (const auto &tool : tools) {
        auto *button = new QPushButton(tool.icon, tool.text, panel);
        button->setEnabled(false);
        button->setStyleSheet(toolButtonStyle);
        box->addWidget(button);
    }
    auto *minimize = new QPushButton(tr("Minimize"), panel);
    minimize->setObjectName(QStringLiteral("minimizeButton"));
    minimize->setStyleSheet(toolButtonStyle);
    minimize->setAutoDefault(false);
    connect(minimize, &QPushButton::clicked, this, &QDialog::reject);
    box->addWidget(minimize);
    return panel;
}

QWidget *OrderDialog::buildEntryPanel()
{
    auto *panel = new QWidget(this);
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(24, 20, 24, 16);

    m_form = new QFormLayout;
    m_form->setSpacing(9);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_symbolBox = new QComboBox(panel);
    m_symbolBox->setObjectName(QStringLiteral("symbolBox"));
    m_form->addRow(tr("Symbol:"), m_symbolBox);

    m_form->addRow(tr("Volume:"), buildVolumeRow(panel));
    m_form->addRow(tr("Risk %:"), buildRiskRow(panel));

    m_stopLoss = priceField(panel);
    m_stopLoss->setObjectName(QStringLiteral("stopLoss"));
    m_stopLoss->setText(QStringLiteral("0.00"));
    m_form->addRow(tr("Stop Loss:"), m_stopLoss);
    m_stopReadout = readoutLabel("stopLossRisk", panel);
    m_form->addRow(QString(), m_stopReadout);
    m_takeProfit = priceField(panel);
    m_takeProfit->setObjectName(QStringLiteral("takeProfit"));
    m_takeProfit->setText(QStringLiteral("0.00"));
    m_form->addRow(tr("Take Profit:"), m_takeProfit);
    m_targetReadout = readoutLabel("takeProfitGain", panel);
    m_form->addRow(QString(), m_targetReadout);
    m_price = priceField(panel);
    m_price->setObjectName(QStringLiteral("triggerPrice"));
    m_form->addRow(tr("Price:"), m_price);

    m_comment = new QComboBox(panel);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setEditable(true);
    m_comment->setAccessibleName(tr("Comment"));
    m_form->addRow(tr("Comment:"), m_comment);
    box->addLayout(m_form);

    box->addStretch();
    m_quote = new QLabel(QStringLiteral("— / —"), panel);
    m_quote->setObjectName(QStringLiteral("quote"));
    m_quote->setAlignment(Qt::AlignCenter);
    m_quote->setStyleSheet(u"font-size:26pt; font-weight:bold; color:" + Palette::orderText.name() +
                           u";");
    box->addWidget(m_quote);
    box->addStretch();

    m_error = new QLabel(panel);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    // Server messages are shown as they are, never interpreted as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(u"color:" + Palette::sellButton.name() + u";");
    m_error->hide();
    box->addWidget(m_error);

    // Why the buttons do not send, or that the prices above them are not live; read by screen
    // readers and reached with the keyboard like the readouts.
    m_sendNotice = readoutLabel("sendNotice", panel);
    m_sendNotice->setStyleSheet(u"color:" + Palette::sellButton.name() + u";");
    m_sendNotice->hide();
    box->addWidget(m_sendNotice);

    auto *sides = new QHBoxLayout;
    m_sell = new QPushButton(tr("Sell by Market"), panel);
    m_sell->setObjectName(QStringLiteral("sell"));
    m_sell->setMinimumHeight(34);
    m_sell->setStyleSheet(sideButtonStyle(Palette::sellButton));
    m_buy = new QPushButton(tr("Buy by Market"), panel);
    m_buy->setObjectName(QStringLiteral("buy"));
    m_buy->setMinimumHeight(34);
    m_buy->setStyleSheet(sideButtonStyle(Palette::buyButton));
    sides->addWidget(m_sell);
    sides->addWidget(m_buy);
    box->addLayout(sides);
    return panel;
}

QWidget *OrderDialog::buildVolumeRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    m_volume = new QDoubleSpinBox(row);
    m_volume->setObjectName(QStringLiteral("volume"));
    // The row's "Volume:" label names the row, not the box in it.
    m_volume->setAccessibleName(tr("Volume"));
    m_volume->setRange(0.01, 1000);
    m_volume->setSingleStep(0.01);
    m_volume->setDecimals(2);
    m_volume->setValue(0.01);
    m_notional = new QLabel(row);
    m_notional->setObjectName(QStringLiteral("notional"));
    m_notional->setStyleSheet(u"color:" + Palette::orderNotional.name() + u";");
    box->addWidget(m_volume);
    box->addWidget(m_notional);
    box->addStretch();

    return row;
}

QWidget *OrderDialog::buildRiskRow(QWidget *parent)
{
    // The volume that risks this share of the balance at the stop; 0 leaves the volume alone.
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    m_riskPercent = new QDoubleSpinBox(row);
    m_riskPercent->setObjectName(QStringLiteral("riskPercent"));
    m_riskPercent->setRange(0, 100);
    m_riskPercent->setDecimals(2);
    m_riskPercent->setSingleStep(0.25);
    m_riskPercent->setValue(0);
    m_riskPercent->setSpecialValueText(tr("off"));
    m_riskPercent->setAccessibleName(tr("Risk % of balance"));
    m_riskPercent->setToolTip(
        tr("Fills the volume so that the loss at the stop stays within this share of the "
           "balance"));
    // Until the owner hands over the balance there is nothing to take a share of.
    m_riskPercent->setEnabled(false);
    box->addWidget(m_riskPercent);
    box->addStretch();
    return row;
}

QLabel *OrderDialog::readoutLabel(const char *name, QWidget *parent) const
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:" + Palette::orderNote.name() + u";");
    // Focusable without a tab stop, so a screen reader can read it on demand.
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return label;
}

QString OrderDialog::selectedSymbol() const
{
    return m_symbolBox->currentData().toString();
}

SymbolRecord OrderDialog::symbolRecord(const QString &name) const
{
    for (const SymbolRecord &record : m_symbols) {
        if (record.name == name)
            return record;
    }
    return SymbolRecord();
}

void OrderDialog::setOrderType(int type)
{
    m_type = static_cast<OrderType>(type);
    m_form->setRowVisible(m_price, m_type != Market);
    // Readouts of an empty stop or target take no room: the form looks as it always did.
    updateReadouts();

    QString suffix;
    switch (m_type) {
    case Market:
        suffix = tr("by Market");
        break;
    case Limit:
        suffix = tr("Limit");
        break;
    case Stop:
        suffix = tr("Stop");
        break;
    case StopLimit:
        suffix = tr("Stop Limit");
        break;
    }
    m_sell->setText(tr("Sell %1").arg(suffix));
    m_buy->setText(tr("Buy %1").arg(suffix));

    const QString name = selectedSymbol();
    setWindowTitle(tr("Order: %1 - %2").arg(name, symbolRecord(name).description));
}

void OrderDialog::onSymbolChanged()
{
    m_lastBid = 0;
    m_lastAsk = 0;
    m_quote->setText(QStringLiteral("— / —"));
    m_tickChart->setDigits(symbolRecord(selectedSymbol()).digits);
    m_tickChart->clearSeries();
    m_tickChart->update();
    setOrderType(m_type);
    applyRisk();
    updateReadouts();
    updateSendState();
}

void OrderDialog::onPrices(const PriceQuotes &quotes)
{
    // Every symbol's price is kept: a quote currency converts through another symbol.
    m_risk.updateQuotes(quotes);
    const QString name = selectedSymbol();
    const PriceQuote *quote = findQuote(quotes, name);
    if (!quote || !(quote->bid > 0 || quote->ask > 0)) {
        updateReadouts();
        return;
    }
    const SymbolRecord record = symbolRecord(name);
    // A quote may name only the side that moved; the other keeps its last price.
    foldQuote(*quote, &m_lastBid, &m_lastAsk);
    const int digits = record.digits;
    const auto shown = [digits](double price) {
        return price > 0 ? formatPrice(price, digits) : QStringLiteral("—");
    };
    m_quote->setText(tr("%1 / %2").arg(shown(m_lastBid), shown(m_lastAsk)));

    // Both series need a price: a tick at 0 would squash the other side's line.
    if (m_lastBid > 0 && m_lastAsk > 0) {
        m_tickChart->appendQuote(m_lastBid, m_lastAsk);
        if (m_tickChart->count() > maxTicks)
            m_tickChart->dropOldest();
        m_tickChart->update();
    }

    double contractSize = record.contractSize;
    if (!(contractSize > 0))
        contractSize = 1;
    m_notional->setText(
        tr("%1 %2").arg(QString::number(m_volume->value() * contractSize, 'f', 0), name));

    if (m_riskWaiting)
        applyRisk();
    updateReadouts();
}

void OrderDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field would press whichever button the dialog made its default (an order type,
    // or Sell once it had the focus): it must neither place an order nor change the type. A
    // focused button still takes Enter itself before it gets here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OrderDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
}

void OrderDialog::placeOrder(const QString &side)
{
    OrderRequests::Placement placement;
    placement.accountId = m_accountId;
    placement.symbol = selectedSymbol();
    placement.side = side;
    placement.lotSize = m_volume->value();
    switch (m_type) {
    case Market:
        placement.kind = OrderRequests::Kind::Market;
        break;
    case Limit:
        placement.kind = OrderRequests::Kind::Limit;
        break;
    case Stop:
    case StopLimit:
        placement.kind = OrderRequests::Kind::Stop;
        break;
    }
    if (placement.kind != OrderRequests::Kind::Market)
        placement.pendingPrice = OrderRequests::fieldNumber(m_price->text());
    const QString invalid = OrderRequests::placementError(placement);
    if (!invalid.isEmpty()) {
        showError(invalid);
        return;
    }
    placement.stopLoss = OrderRequests::fieldNumber(m_stopLoss->text());
    placement.takeProfit = OrderRequests::fieldNumber(m_takeProfit->text());
    placement.comment = m_comment->currentText();
    if (!confirmWithGuard(side))
        return;

    m_error->hide();
    setBusy(true);
    m_api->post(ApiPaths::placeOrder(), OrderRequests::placementBody(placement), this,
                [this](QNetworkReply *reply) { onPlaceFinished(reply); });
}

void OrderDialog::onPlaceFinished(QNetworkReply *reply)
{
    setBusy(false);
    const OrderRequests::Result result = OrderRequests::readPlacementReply(reply);
    switch (result.outcome) {
    case OrderRequests::Outcome::Accepted:
        playSound(SoundOpen);
        emit orderPlaced();
        accept();
        return;
    case OrderRequests::Outcome::StateUnknown:
        playSound(SoundError);
        showError(result.errorText);
        emit orderStateUnknown();
        return;
    case OrderRequests::Outcome::Failed:
        playSound(SoundError);
        showError(result.errorText);
        return;
    }
}

void OrderDialog::setBusy(bool busy)
{
    m_busy = busy;
    const bool enabled = !busy;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_symbolBox, m_volume, m_stopLoss,
                                                            m_takeProfit, m_price, m_comment})
        widget->setEnabled(enabled);
    // Sell and Buy stay off for an account that takes no orders.
    updateSendState();
}
