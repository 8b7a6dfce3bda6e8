#include "panes/tradeitem.h"

#include "net/records.h"
#include "panes/panetext.h"

#include <QBrush>
#include <QColor>

TradeItem::TradeItem(const QStringList &texts, int digits)
    : QTreeWidgetItem(texts, QTreeWidgetItem::UserType), m_digits(digits)
{
}

void TradeItem::setCurrentPrice(double price)
{
    if (m_hasCurrent && m_current == price)
        return;
    m_hasCurrent = true;
    m_current = price;
    m_currentText = QString();
}

void TradeItem::setProfit(double profit)
{
    if (m_hasProfit && m_profit == profit)
        return;
    m_hasProfit = true;
    m_profit = profit;
    m_profitColor = QColor(PaneText::profitColorName(profit)).rgba();
    m_profitText = QString();
}

QVariant TradeItem::data(int column, int role) const
{
    if (column == currentColumn && m_hasCurrent &&
        (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (m_currentText.isNull())
            m_currentText = formatPrice(m_current, m_digits);
        return m_currentText;
    }
    if (column == profitColumn && m_hasProfit) {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (m_profitText.isNull())
                m_profitText = formatMoney(m_profit);
            return m_profitText;
        }
        if (role == Qt::ForegroundRole)
            return QBrush(QColor::fromRgba(m_profitColor));
    }
    return QTreeWidgetItem::data(column, role);
}
