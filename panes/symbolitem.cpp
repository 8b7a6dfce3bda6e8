#include "panes/symbolitem.h"

#include "look/palette.h"
#include "net/records.h"
#include "panes/panetext.h"

#include <QBrush>
#include <QColor>

SymbolItem::SymbolItem(const QString &name, int digits, QRgb priceColor)
    : QTreeWidgetItem(QStringList{name}, QTreeWidgetItem::UserType), m_digits(digits)
{
    for (int column : {ColBid, ColAsk, ColDaily})
        setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    setColor(ColBid, priceColor);
    setColor(ColAsk, priceColor);
}

void SymbolItem::setPrice(int column, double price)
{
    Cell &cell = m_cells[column];
    if (cell.shown && cell.value == price)
        return;
    cell.value = price;
    cell.shown = true;
    cell.text = QString();
}

void SymbolItem::setDailyChange(double percent)
{
    setPrice(ColDaily, percent);
}

void SymbolItem::setColor(int column, QRgb color)
{
    m_cells[column].coloured = true;
    m_cells[column].color = color;
}

void SymbolItem::setArrow(const QIcon &icon)
{
    m_arrow = icon;
}

void SymbolItem::setStale(const QString &tooltip)
{
    m_staleTip = tooltip;
}

QVariant SymbolItem::data(int column, int role) const
{
    if (!m_staleTip.isEmpty()) {
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(QLatin1String(Palette::muted)));
        if (role == Qt::ToolTipRole)
            return m_staleTip;
    }
    if (column > ColSymbol && column < ColumnCount) {
        const Cell &cell = m_cells[column];
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (!cell.shown)
                return QString();
            if (cell.text.isNull())
                cell.text = column == ColDaily ? PaneText::dailyChangeText(cell.value)
                                               : formatPrice(cell.value, m_digits);
            return cell.text;
        }
        if (role == Qt::ForegroundRole)
            return cell.coloured ? QVariant(QBrush(QColor::fromRgba(cell.color))) : QVariant();
    } else if (column == ColSymbol && role == Qt::DecorationRole && !m_arrow.isNull()) {
        return m_arrow;
    }
    return QTreeWidgetItem::data(column, role);
}
