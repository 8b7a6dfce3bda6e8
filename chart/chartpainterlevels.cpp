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
    // In list order among lines on one row (no buffer, unlike a stable sort: every paint).
    std::sort(m_levelOrder.begin(), m_levelOrder.end(), [this](qsizetype a, qsizetype b) {
        const int ya = m_levelSlots.at(a).y;
        const int yb = m_levelSlots.at(b).y;
        return ya != yb ? ya > yb : a < b;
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

QRect ChartPainter::levelBounds(qsizetype index) const
{
    if (index < 0 || index >= m_levelSlots.size() || m_levelSlots.at(index).y == INT_MIN)
        return QRect();
    // The line's band, its label and its tag: all rows across the widget, so one box holds
    // them (stacking may leave rows between them that the level does not paint).
    const LevelSlot &slot = m_levelSlots.at(index);
    const QRect band = levelBand(slot.y);
    const int top = std::min({band.top(), slot.labelTop - 1, slot.tagTop - 1});
    const int bottom = std::max(
        {band.bottom(), slot.labelTop + labelHeight, slot.tagTop + ChartPainter::tagHeight});
    return QRect(0, top, m_chart.width(), bottom - top + 1);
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
    const auto partOf = [this, &painter, region](const QRect &bounds) {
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
    // Over a part, a text or tag that cannot reach it is not laid out only to be clipped away
    // (a tick repaints the forming bar's column, which crosses every level).
    const auto reaches = [this](const QRect &bounds) {
        return m_paintBounds.isNull() || m_paintBounds.intersects(bounds);
    };
    const bool draggingOut = m_chart.m_dragOut && draggedIndex >= 0;

    for (qsizetype i = 0; i < levels.size(); ++i) {
        const TradeLevel &level = levels.at(i);
        const LevelSlot &slot = m_levelSlots.at(i);
        if (slot.y == INT_MIN || (i == draggedIndex && !draggingOut))
            continue;
        const QRect bounds = levelBounds(i);
        if (region != nullptr && !region->intersects(bounds))
            continue;
        painter.setClipping(false);
        fillRow(penRows(level.color, level.style), slot.y);
        if (!partOf(bounds))
            continue;
        const QRect labelRect(plot.left() + 6, slot.labelTop, plot.width() - 12, labelHeight);
        // The bound is the widest glyph per character, so no text is cut short.
        const auto textBounds = [&](const QString &text, bool right) {
            const int width =
                std::min(widestGlyph * static_cast<int>(text.size()), labelRect.width());
            return QRect(right ? labelRect.right() - width + 1 : labelRect.left(), labelRect.top(),
                         width, labelRect.height());
        };
        const bool grip = level.kind == TradeLevelKind::Price;
        if (reaches(textBounds(level.label, false))) {
            painter.setPen(level.color);
            drawText(painter, labelRect, Qt::AlignLeft | Qt::AlignVCenter, level.label);
        }
        if (!level.note.isEmpty() && reaches(textBounds(level.note, true))) {
            painter.setPen(level.noteColor.isValid() ? level.noteColor : level.color);
            drawText(painter, labelRect.adjusted(0, 0, grip ? -gripSize - 6 : 0, 0),
                     Qt::AlignRight | Qt::AlignVCenter, level.note);
        }
        if (grip) {
            const QRect handle(plot.right() - gripSize - 3, slot.y - gripSize / 2, gripSize,
                               gripSize);
            if (reaches(handle))
                painter.fillRect(handle, level.color);
        }
        const QRect tag(plot.right() + 1, slot.tagTop, tagWidth, tagHeight);
        if (reaches(tag))
            paintLevelTag(painter, tag, level.color, level.price, false);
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
