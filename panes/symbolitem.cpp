#include "panes/symbolitem.h"

#include "look/palette.h"
#include "net/records.h"
#include "panes/viewrefresher.h"
#include "trading/panetext.h"

#include <QBrush>
#include <QColor>

SymbolItem::SymbolItem(const QString &name, int digits, QRgb priceColor)
    : QTreeWidgetItem(QStringList{name}, QTreeWidgetItem::UserType), m_digits(digits)
{
    for (int column = 0; column < ColumnCount; ++column)
        changed(column);
    for (int column : {ColBid, ColAsk, ColDaily})
        setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    setColor(ColBid, priceColor);
    setColor(ColAsk, priceColor);
}

void SymbolItem::changed(int column)
{
    m_cells[column].revision = ViewRefresher::nextRevision();
}

void SymbolItem::setPrice(int column, double price)
{
    Cell &cell = m_cells[column];
    if (cell.shown && cell.value == price)
        return;
    cell.value = price;
    cell.shown = true;
    cell.text = QString();
    changed(column);
}

void SymbolItem::setDailyChange(double percent)
{
    // The percentage moves with every bid, its two decimals seldom: the cell changes only when
    // its text does.
    Cell &cell = m_cells[ColDaily];
    if (cell.shown && cell.value == percent)
        return;
    std::array<char, 40> chars;
    const int length = PaneText::dailyChangeChars(percent, chars);
    const bool sameText =
        cell.shown && length >= 0 && QLatin1StringView(chars.data(), length) == cell.text;
    cell.value = percent;
    cell.shown = true;
    if (sameText)
        return;
    cell.text = length >= 0 ? QString::fromLatin1(chars.data(), length)
                            : PaneText::dailyChangeText(percent);
    changed(ColDaily);
}

void SymbolItem::setColor(int column, QRgb color)
{
    Cell &cell = m_cells[column];
    if (cell.coloured && cell.color == color)
        return;
    cell.coloured = true;
    cell.color = color;
    changed(column);
}

void SymbolItem::setArrow(const QIcon &icon)
{
    if (icon.cacheKey() == m_arrow.cacheKey())
        return;
    m_arrow = icon;
    changed(ColSymbol);
}

void SymbolItem::setStale(const QString &tooltip)
{
    // The tooltip's age is read on demand; the cells change only between dimmed and not.
    const bool wasStale = isStale();
    m_staleTip = tooltip;
    if (isStale() == wasStale)
        return;
    for (int column = 0; column < ColumnCount; ++column)
        changed(column);
}

QVariant SymbolItem::data(int column, int role) const
{
    if (role == ViewRefresher::RevisionRole)
        return column >= 0 && column < ColumnCount ? QVariant(m_cells[column].revision)
                                                   : QVariant();
    if (!m_staleTip.isEmpty()) {
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(Palette::muted));
        if (role == Qt::ToolTipRole)
            return m_staleTip;
    }
    if (column > ColSymbol && column < ColumnCount) {
        const Cell &cell = m_cells[column];
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (!cell.shown)
                return QString();
            if (cell.text.isNull())
                cell.text = formatPrice(cell.value, m_digits);
            return cell.text;
        }
        if (role == Qt::ForegroundRole)
            return cell.coloured ? QVariant(QBrush(QColor::fromRgba(cell.color))) : QVariant();
    } else if (column == ColSymbol && role == Qt::DecorationRole && !m_arrow.isNull()) {
        return m_arrow;
    }
    return QTreeWidgetItem::data(column, role);
}
