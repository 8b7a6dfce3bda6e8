#include "panes/alertspane.h"

#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "look/palette.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/records.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString alertsKey = QStringLiteral("alerts");
// Where an unreadable "alerts" text is kept once a save replaces it.
const QString unreadableKey = QStringLiteral("alertsUnreadable");

} // namespace

AlertsPane::AlertsPane(QSystemTrayIcon *trayIcon, QWidget *parent)
    : QWidget(parent), m_tray(trayIcon)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(u"color:" + Palette::sell.name() + u"; padding:4px 8px;");
    m_notice->hide();
    layout->addWidget(m_notice, 0);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({tr("Symbol"), tr("Condition"), tr("Price"), tr("Status")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(true);
    for (int column = 0; column < 3; ++column)
        m_list->setColumnWidth(column, 90);
    layout->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    m_addButton = new QPushButton(tr("Add Alert"), this);
    m_deleteButton = new QPushButton(tr("Delete"), this);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &AlertsPane::addAlert);
    connect(m_deleteButton, &QPushButton::clicked, this, &AlertsPane::deleteAlert);

    loadAlerts();
    refreshTable();
}

AlertsPane::~AlertsPane() = default;

void AlertsPane::setSymbolNames(const QStringList &names)
{
    m_symbolNames = names;
}

void AlertsPane::loadAlerts()
{
    const QVariant stored = SettingsStore::instance().settings().value(alertsKey);
    const QString text = stored.toString();
    const PriceAlertStore::Parsed parsed = PriceAlertStore::parse(text);
    m_alerts = parsed.alerts;
    const bool textValue = !stored.isValid() || stored.typeId() == QMetaType::QString ||
                           stored.typeId() == QMetaType::QByteArray;
    if (parsed.error.isEmpty() && textValue)
        return;
    // Never drop what the user saved without saying so: keep the text, show why it was not
    // read, and only replace it when the user changes the alerts.
    m_unreadableText = text;
    const QString reason = parsed.error.isEmpty() ? tr("not a text value") : parsed.error;
    appendLog(QStringLiteral("stored alerts unreadable: %1").arg(reason));
    m_notice->setText(tr("The stored alerts could not be read completely (%1). The stored text "
                         "stays untouched until this list changes, and is then kept under the "
                         "settings key \"%2\".")
                          .arg(reason, unreadableKey));
    m_notice->show();
}

void AlertsPane::saveAlerts()
{
    QSettings &settings = SettingsStore::instance().settings();
    if (!m_unreadableText.isNull()) {
        settings.setValue(unreadableKey, m_unreadableText);
        appendLog(QStringLiteral("unreadable stored alerts replaced; the old text is kept under %1")
                      .arg(unreadableKey));
        m_unreadableText = QString();
        m_notice->setText(tr("The unreadable stored alerts were replaced by this list; the old "
                             "text is kept under the settings key \"%1\".")
                              .arg(unreadableKey));
    }
    settings.setValue(alertsKey, PriceAlertStore::serialize(m_alerts));
}

void AlertsPane::indexActiveAlerts()
{
    m_activeBySymbol.clear();
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        if (!m_alerts.at(i).triggered)
            m_activeBySymbol[m_alerts.at(i).symbol].append(i);
    }
}

void AlertsPane::refreshTable()
{
    // Every change of the list goes through here, so the index follows it.
    indexActiveAlerts();
    m_list->clear();
    const QColor triggeredColor = Palette::muted;
    const QColor activeColor = Palette::online;
    QList<QTreeWidgetItem *> items;
    for (const PriceAlert &alert : std::as_const(m_alerts)) {
        auto *item = new QTreeWidgetItem(QStringList{
            alert.symbol,
            alert.above ? tr("Bid ≥") : tr("Bid ≤"),
            QString::number(alert.price, 'f', 5),
            alert.triggered ? tr("Triggered") : tr("Active"),
        });
        item->setForeground(3, alert.triggered ? triggeredColor : activeColor);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
}

bool AlertsPane::appendAlert(const QString &symbol, bool above, double price)
{
    if (symbol.isEmpty() || !(price > 0))
        return false;
    m_alerts.append(PriceAlert{symbol, above, price, false});
    saveAlerts();
    refreshTable();
    return true;
}

bool AlertsPane::removeAlert(int index)
{
    if (index < 0 || index >= m_alerts.size())
        return false;
    m_alerts.removeAt(index);
    saveAlerts();
    refreshTable();
    return true;
}

void AlertsPane::addAlert()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("New Alert"));
    auto *form = new QFormLayout(&dialog);
    auto *symbol = new QComboBox(&dialog);
    symbol->addItems(m_symbolNames);
    auto *condition = new QComboBox(&dialog);
    condition->addItem(tr("Bid ≥"), true);
    condition->addItem(tr("Bid ≤"), false);
    condition->setCurrentIndex(0);
    auto *price = new QDoubleSpinBox(&dialog);
    price->setRange(0, 1e9);
    price->setDecimals(5);
    price->setValue(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(tr("Symbol:"), symbol);
    form->addRow(tr("Condition:"), condition);
    form->addRow(tr("Price:"), price);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return;
    appendAlert(symbol->currentText(), condition->currentData().toBool(), price->value());
}

void AlertsPane::deleteAlert()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    removeAlert(current.row());
}

void AlertsPane::onQuotes(const PriceQuotes &quotes)
{
    if (m_activeBySymbol.isEmpty())
        return;
    QList<qsizetype> fired;
    QHash<qsizetype, double> firingBids;
    for (const PriceQuote &quote : quotes) {
        const auto active = m_activeBySymbol.constFind(quote.symbol);
        if (active == m_activeBySymbol.constEnd())
            continue;
        const double bid = quote.bid;
        for (qsizetype index : *active) {
            if (m_alerts.at(index).firesAt(bid)) {
                fired.append(index);
                firingBids.insert(index, bid);
            }
        }
    }
    if (fired.isEmpty())
        return;
    // Alerts fire in list order, whatever the order of the message's symbols.
    std::sort(fired.begin(), fired.end());
    for (qsizetype index : std::as_const(fired)) {
        PriceAlert &alert = m_alerts[index];
        const double bid = firingBids.value(index);
        alert.triggered = true;
        playSound(SoundFill);
        if (m_tray)
            TrayNotifier::show(m_tray, tr("Price Alert — %1").arg(alert.symbol),
                               tr("%1 %2 %3 (now %4)")
                                   .arg(alert.symbol, alert.above ? tr("≥") : tr("≤"),
                                        QString::number(alert.price, 'f', 5),
                                        QString::number(bid, 'f', 5)),
                               QSystemTrayIcon::Information, notificationMs);
    }
    saveAlerts();
    refreshTable();
}
