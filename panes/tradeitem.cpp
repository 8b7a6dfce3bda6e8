#include "panes/tradeitem.h"

#include "look/palette.h"
#include "net/records.h"
#include "panes/viewrefresher.h"
#include "trading/panetext.h"

#include <QBrush>
#include <QColor>

TradeItem::TradeItem(const QStringList &texts, int digits)
    : QTreeWidgetItem(texts, QTreeWidgetItem::UserType), m_digits(digits),
      m_currentRevision(ViewRefresher::nextRevision()),
      m_profitRevision(ViewRefresher::nextRevision())
{
}

void TradeItem::setCurrentPrice(double price)
{
    if (m_hasCurrent && m_current == price)
        return;
    m_hasCurrent = true;
    m_current = price;
    m_currentText = QString();
    m_currentRevision = ViewRefresher::nextRevision();
}

void TradeItem::setProfit(double profit)
{
    if (m_hasProfit && m_profit == profit)
        return;
    // The profit moves with every price, its cents less often: the cell changes only when its
    // text or colour does.
    QString text = formatMoney(profit);
    const QRgb color = QColor(Palette::profitColorName(profit)).rgba();
    const bool same = m_hasProfit && text == m_profitText && color == m_profitColor;
    m_hasProfit = true;
    m_profit = profit;
    m_profitColor = color;
    m_profitText = std::move(text);
    if (!same)
        m_profitRevision = ViewRefresher::nextRevision();
}

void TradeItem::setLastKnown(const QString &tooltip)
{
    if (tooltip == m_lastKnown)
        return;
    const bool dimmed = !m_lastKnown.isEmpty();
    m_lastKnown = tooltip;
    if (dimmed != !tooltip.isEmpty()) {
        m_currentRevision = ViewRefresher::nextRevision();
        m_profitRevision = ViewRefresher::nextRevision();
    }
}

QVariant TradeItem::data(int column, int role) const
{
    if (role == ViewRefresher::RevisionRole) {
        if (column == currentColumn)
            return m_currentRevision;
        if (column == profitColumn)
            return m_profitRevision;
        return QVariant();
    }
    if (!m_lastKnown.isEmpty() && (column == currentColumn || column == profitColumn)) {
        if (role == Qt::ToolTipRole)
            return m_lastKnown;
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(Palette::muted));
    }
    if (column == currentColumn && m_hasCurrent &&
        (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (m_currentText.isNull())
            m_currentText = formatPrice(m_current, m_digits);
        return m_currentText;
    }
    if (column == profitColumn && m_hasProfit) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_profitText;
        if (role == Qt::ForegroundRole)
            return QBrush(QColor::fromRgba(m_profitColor));
    }
    return QTreeWidgetItem::data(column, role);
}
