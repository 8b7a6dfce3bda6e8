// ChartWidget's trade levels under the mouse: a stop, target or pending price moved, and a new
// stop or target dragged out of an entry line.

#include "chart/chartwidget.h"

#include "chart/chartpainter.h"

#include <cmath>

namespace {

// The right end of a pending order's line, where its handle is: a press there drags a stop or
// target out of the order, anywhere else on the line moves the order's price.
constexpr int gripReach = 14;

} // namespace

qsizetype ChartWidget::entryAt(const ChartViewport &view, QPoint point) const
{
    const QRect plot = view.plotRect();
    if (!plot.contains(point))
        return -1;
    const ChartViewport::PriceRange prices = view.prices();
    for (qsizetype i = 0; i < m_levels.size(); ++i) {
        const TradeLevel &level = m_levels.at(i);
        if (!level.isEntry())
            continue;
        if (level.kind == TradeLevelKind::Price && point.x() < plot.right() - gripReach)
            continue;
        const int y = static_cast<int>(plot.top() + (prices.max - level.price) /
                                                        (prices.max - prices.min) * plot.height());
        if (std::abs(point.y() - y) < 6)
            return i;
    }
    return -1;
}

bool ChartWidget::pressLevel(const ChartViewport &view, QPoint pos)
{
    // A pending order's handle before its line; the stops and targets before a position's
    // entry, which a stop often lies close to.
    qsizetype index = -1;
    bool out = false;
    if (const qsizetype entry = entryAt(view, pos);
        entry >= 0 && m_levels.at(entry).kind == TradeLevelKind::Price) {
        index = entry;
        out = true;
    } else if (const qsizetype level = levelAt(view, pos); level >= 0) {
        index = level;
    } else if (const qsizetype position = entryAt(view, pos); position >= 0) {
        index = position;
        out = true;
    }
    if (index < 0)
        return false;
    m_dragLevel = static_cast<int>(index);
    m_dragOut = out;
    m_dragPrice = m_levels.at(index).price;
    setCursor(Qt::SizeVerCursor);
    repaintRegion(m_painter->pointerRegion(view)); // the dragged look: solid, with its price
    return true;
}

double ChartWidget::roundedDragPrice() const
{
    const double scale = std::pow(10.0, m_digits);
    return std::round(m_dragPrice * scale) / scale;
}

TradeLevelKind ChartWidget::dragOutKind(qsizetype index, double price) const
{
    if (index < 0 || index >= m_levels.size())
        return TradeLevelKind::Entry;
    const TradeLevel &entry = m_levels.at(index);
    if (std::abs(price - entry.price) * 1e12 <= std::min(std::abs(price), std::abs(entry.price)))
        return TradeLevelKind::Entry;
    const bool below = price < entry.price;
    return below == entry.buy ? TradeLevelKind::StopLoss : TradeLevelKind::TakeProfit;
}

void ChartWidget::setLevelNote(const QString &tradeId, const QString &note, const QColor &color)
{
    bool changed = false;
    for (TradeLevel &level : m_levels) {
        if (level.kind != TradeLevelKind::Entry || level.tradeId != tradeId)
            continue;
        if (level.note == note && level.noteColor == color)
            return;
        level.note = note;
        level.noteColor = color;
        changed = true;
    }
    if (changed)
        repaintAll();
}
