// ChartPainter's trade levels: each line with its label above its left end, a position's
// floating profit above its right end and a tag with its price on the price axis in its colour.
// Labels and tags that would overlap are stacked upwards, the lowest line's nearest its line. A
// level being dragged is painted where the pointer is, solid, with its price; a stop or target
// dragged out of an entry is painted as the line it will be.

#include "chart/chartpainter.h"

#include "look/palette.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

constexpr int labelHeight = 13;
// The handle at the right end of a pending order's line that a stop or target is dragged out
// of (the rest of the line moves the order's price).
constexpr int gripSize = 7;

} // namespace

void ChartPainter::layOutLevels(const ChartViewport &view)
{
    const QList<TradeLevel> &levels = m_chart.m_levels;
    const ChartViewport::PriceRange prices = view.prices();
    m_levelSlots.resize(levels.size());
    m_levelOrder.clear();
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const double price = levels.at(i).price;
        LevelSlot &slot = m_levelSlots[i];
        if (!(prices.min <= price && price <= prices.max)) {
            slot.y = INT_MIN;
            continue;
        }
        slot.y = static_cast<int>(view.yForPrice(price));
        slot.labelTop = slot.y - 15;
        slot.tagTop = slot.y - ChartPainter::tagHeight / 2;
        m_levelOrder.append(i);
    }
    // From the lowest line up: a label or tag that would reach into the one below moves above
    // it. Levels rest at their own prices here, so a drag moves nothing else.
    std::stable_sort(m_levelOrder.begin(), m_levelOrder.end(), [this](qsizetype a, qsizetype b) {
        return m_levelSlots.at(a).y > m_levelSlots.at(b).y;
    });
    int labelLimit = INT_MAX;
    int tagLimit = INT_MAX;
    for (const qsizetype i : std::as_const(m_levelOrder)) {
        LevelSlot &slot = m_levelSlots[i];
        slot.labelTop = std::min(slot.labelTop, labelLimit - labelHeight);
        slot.tagTop = std::min(slot.tagTop, tagLimit - ChartPainter::tagHeight);
        labelLimit = slot.labelTop;
        tagLimit = slot.tagTop;
    }
}

QRegion ChartPainter::levelRegion(qsizetype index) const
{
    if (index < 0 || index >= m_levelSlots.size() || m_levelSlots.at(index).y == INT_MIN)
        return QRegion();
    const LevelSlot &slot = m_levelSlots.at(index);
    QRegion region = levelBand(slot.y);
    region += QRect(0, slot.labelTop - 1, m_chart.width(), labelHeight + 2);
    region += QRect(0, slot.tagTop - 1, m_chart.width(), ChartPainter::tagHeight + 2);
    return region;
}

void ChartPainter::paintLevelTag(QPainter &painter, const QRect &tag, const QColor &color,
                                 double price, bool dragged)
{
    // At rest in the level's colour; while dragged darker, as the other tags that move.
    painter.fillRect(tag, dragged ? color.darker(280) : color);
    painter.setPen(dragged ? QColor(Palette::chartTagText) : QColor(Palette::chartBidTagText));
    // A dragged price changes with every move: laid out each time, not kept.
    if (dragged)
        painter.drawText(tag, Qt::AlignCenter, formatPrice(price, m_chart.m_digits));
    else
        drawPrepared(painter, tag, Qt::AlignCenter, priceText(price, -1));
}

void ChartPainter::paintLevels(QPainter &painter, const ChartViewport &view, const QRegion *region)
{
    layOutLevels(view);
    const QRect plot = view.plotRect();
    const ChartViewport::PriceRange prices = view.prices();
    const int widestGlyph = QFontMetrics(m_font).maxWidth();
    const QList<TradeLevel> &levels = m_chart.m_levels;
    const qsizetype draggedIndex = m_chart.m_dragLevel;
    // Over a part, each level only where its rows meet it; the lines are fills cut to the part
    // and need no clip, the texts do.
    const auto partOf = [this, &painter, region](const QRegion &bounds) {
        if (region == nullptr)
            return true;
        const QRegion part = *region & bounds;
        if (part.isEmpty())
            return false;
        painter.setClipRegion(part);
        m_paintBounds = part.boundingRect();
        return true;
    };
    const auto fillRow = [&painter, region, &plot](const PenRows &rows, int y) {
        if (region == nullptr) {
            rows.fill(painter, plot.left(), plot.right(), y);
            return;
        }
        for (const QRect &rect : *region &QRect(plot.left(), y, plot.width(), 1))
            rows.fill(painter, plot.left(), plot.right(), y, rect);
    };
    const bool draggingOut = m_chart.m_dragOut && draggedIndex >= 0;

    for (qsizetype i = 0; i < levels.size(); ++i) {
        const TradeLevel &level = levels.at(i);
        const LevelSlot &slot = m_levelSlots.at(i);
        if (slot.y == INT_MIN || (i == draggedIndex && !draggingOut))
            continue;
        if (region != nullptr && !region->intersects(levelRegion(i).boundingRect()))
            continue;
        painter.setClipping(false);
        fillRow(penRows(level.color, level.style), slot.y);
        if (!partOf(levelRegion(i)))
            continue;
        const QRect labelRect(plot.left() + 6, slot.labelTop, plot.width() - 12, labelHeight);
        // A tick repaints the forming bar's column, which crosses every level: a label wholly
        // outside the part painted now is not laid out only to be clipped away.
        const int bound = widestGlyph * static_cast<int>(level.label.size());
        const QRect labelBounds(labelRect.topLeft(),
                                QSize(std::min(bound, labelRect.width()), labelRect.height()));
        const bool grip = level.kind == TradeLevelKind::Price;
        painter.setPen(level.color);
        if (m_paintBounds.isNull() || m_paintBounds.intersects(labelBounds))
            drawText(painter, labelRect, Qt::AlignLeft | Qt::AlignVCenter, level.label);
        if (!level.note.isEmpty()) {
            painter.setPen(level.noteColor.isValid() ? level.noteColor : level.color);
            painter.drawText(labelRect.adjusted(0, 0, grip ? -gripSize - 6 : 0, 0),
                             Qt::AlignRight | Qt::AlignVCenter, level.note);
        }
        if (grip)
            painter.fillRect(
                QRect(plot.right() - gripSize - 3, slot.y - gripSize / 2, gripSize, gripSize),
                level.color);
        paintLevelTag(painter, QRect(plot.right() + 1, slot.tagTop, tagWidth, tagHeight),
                      level.color, level.price, false);
    }

    // The level under the pointer: moved, or a stop or target dragged out of an entry.
    if (draggedIndex < 0 || draggedIndex >= levels.size())
        return;
    const TradeLevel &level = levels.at(draggedIndex);
    const double price = m_chart.m_dragPrice;
    if (!(prices.min <= price && price <= prices.max))
        return;
    const int y = static_cast<int>(view.yForPrice(price));
    QString label = level.label;
    QColor color = level.color;
    if (draggingOut) {
        // Towards a loss the stop, towards a profit the target.
        const TradeLevelKind kind = m_chart.dragOutKind(draggedIndex, m_chart.roundedDragPrice());
        if (kind == TradeLevelKind::Entry)
            return; // at the entry's own price: nothing yet
        const bool stop = kind == TradeLevelKind::StopLoss;
        label = stop ? ChartWidget::tr("new stop-loss") : ChartWidget::tr("new take-profit");
        color = stop ? QColor(Palette::sell) : QColor(Palette::takeProfitLevel);
    }
    painter.setClipping(false);
    fillRow(penRows(color, Qt::SolidLine), y);
    if (!partOf(levelBand(y)))
        return;
    painter.setPen(color);
    painter.drawText(QRect(plot.left() + 6, y - 15, plot.width() - 12, labelHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1  %2").arg(label, formatPrice(price, m_chart.m_digits)));
    paintLevelTag(painter, QRect(plot.right() + 1, y - 9, tagWidth, tagHeight), color, price, true);
}
