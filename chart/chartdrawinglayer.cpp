/*
 * Keeps a chart's drawings along with the anchors of the one being placed, and finds the drawing
 * under a point. Choosing a tool starts a placement, and each placed anchor either waits for a
 * second or completes a drawing, which goes to the end of the list. That order matters, as the end
 * of the list is the top of the picture and is searched first. The index found by the search can
 * be passed to select, and takeSelected then removes and hands back the marked drawing. Anchors
 * are stored as time and price and turned into pixels with the viewport given to each search.
 */
#include "chart/chartdrawinglayer.h"

#include <QMarginsF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// How near a press must come to a line to pick it, in pixels.
constexpr double pickDistance = 6.0;

// The ends must differ, as the squared length is a divisor; drawingAt checks this before calling.
double distanceToSegment(QPointF point, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    // How far along the segment the nearest point lies, held to its ends. For a = (0,0), b =
    // (10,0) and the point (13,4), 1.3 becomes 1, the nearest point is b and the distance is 5.
    const double t = std::clamp(QPointF::dotProduct(point - a, d) / length2, 0.0, 1.0);
    const QPointF nearest = a + t * d;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

} // namespace

void ChartDrawingLayer::setTool(DrawingTool tool)
{
    m_tool = tool;
    // Drops a half-placed drawing, so its first anchor cannot be joined to one of the new tool.
    m_anchors.clear();
}

ChartDrawingLayer::Placement ChartDrawingLayer::place(const DrawingPoint &anchor,
                                                      const QColor &color)
{
    if (!m_tool.isKnown())
        return Placement::Ignored;
    const bool onePoint = m_tool.takesOneAnchor();
    if (!onePoint) {
        m_anchors.append(anchor);
        // The first anchor of a two-anchor tool only waits here; the second brings the size to 2
        // and falls through to build the drawing.
        if (m_anchors.size() < 2)
            return Placement::Anchored;
    }
    Drawing drawing;
    drawing.toolType = m_tool;
    drawing.points = onePoint ? QList<DrawingPoint>{anchor} : m_anchors;
    drawing.color = color;
    // The collected anchors stay in m_anchors after this; setTool empties them, and it has to be
    // called before another two-anchor drawing is begun.
    m_drawings.append(drawing);
    return Placement::Completed;
}

bool ChartDrawingLayer::select(qsizetype index)
{
    bool changed = false;
    // Visits the whole list so that at most one drawing stays selected. An index outside it, such
    // as -1, clears the selection.
    for (qsizetype i = 0; i < m_drawings.size(); ++i) {
        const bool selected = i == index;
        changed = changed || m_drawings.at(i).selected != selected;
        m_drawings[i].selected = selected;
    }
    return changed;
}

std::optional<ChartDrawingLayer::Drawing> ChartDrawingLayer::takeSelected()
{
    const auto selected = std::find_if(m_drawings.cbegin(), m_drawings.cend(),
                                       [](const Drawing &drawing) { return drawing.selected; });
    if (selected == m_drawings.cend())
        return std::nullopt;
    // Copied first, because the erase invalidates the iterator.
    Drawing removed = *selected;
    m_drawings.erase(selected);
    return removed;
}

qsizetype ChartDrawingLayer::drawingAt(const ChartViewport &view, const QList<Candle> &candles,
                                       qint64 barMs, QPointF point) const
{
    const ChartViewport::Range range = view.visibleRange();
    // No bar is in view, so there is nothing to place the anchors against.
    if (range.last < 0)
        return -1;
    const ChartViewport::PriceRange prices = view.prices();
    const auto at = [&](const DrawingPoint &anchor) {
        return anchorPoint(view, range, candles, barMs, anchor);
    };
    // The last drawing is painted on top, so it is found first.
    for (qsizetype i = m_drawings.size() - 1; i >= 0; --i) {
        const Drawing &drawing = m_drawings.at(i);
        const qsizetype count = drawing.points.size();
        switch (drawing.toolType.value()) {
        case DrawingTool::HorizontalLine:
            if (count >= 1 &&
                std::abs(point.y() - view.yForPrice(drawing.points.first().price)) <= pickDistance)
                return i;
            break;
        case DrawingTool::TrendLine:
            if (count == 2) {
                const QPointF a = at(drawing.points.at(0));
                const QPointF b = at(drawing.points.at(1));
                const QPointF d = b - a;
                // Anchors less than a pixel apart give no usable direction and would bring the
                // divisor in distanceToSegment close to zero.
                if (QPointF::dotProduct(d, d) >= 1 &&
                    distanceToSegment(point, a, b) <= pickDistance)
                    return i;
            }
            break;
        case DrawingTool::VerticalLine:
            if (count >= 1 && std::abs(point.x() - at(drawing.points.first()).x()) <= pickDistance)
                return i;
            break;
        case DrawingTool::Rectangle:
            if (count == 2) {
                // Near the outline: inside the box grown by the pick distance, not inside it
                // shrunk.
                const QRectF box =
                    QRectF(at(drawing.points.at(0)), at(drawing.points.at(1))).normalized();
                const QMarginsF grow(pickDistance, pickDistance, pickDistance, pickDistance);
                // A box of 100 by 50 has an inner part of 88 by 38 where a press misses. At 12
                // pixels or less in either direction the inner part is not valid, and a press
                // anywhere in the box picks it.
                const QRectF inner = box - grow;
                if ((box + grow).contains(point) && !(inner.isValid() && inner.contains(point)))
                    return i;
            }
            break;
        case DrawingTool::Fibonacci:
            if (count == 2) {
                // Any of its drawn level lines, or an anchor (all its levels may be hidden).
                const QPointF a = at(drawing.points.at(0));
                const QPointF b = at(drawing.points.at(1));
                if (std::hypot(point.x() - a.x(), point.y() - a.y()) <= pickDistance ||
                    std::hypot(point.x() - b.x(), point.y() - b.y()) <= pickDistance)
                    return i;
                // The level lines are picked only between the two anchors, give or take the pick
                // distance. The break leaves the switch, and the search goes on with the drawing
                // beneath.
                if (point.x() < std::min(a.x(), b.x()) - pickDistance ||
                    point.x() > std::max(a.x(), b.x()) + pickDistance)
                    break;
                const double p1 = drawing.points.at(0).price;
                const double p2 = drawing.points.at(1).price;
                for (std::size_t level = 0; level < fibonacciRatios.size(); ++level) {
                    // Bit n of the mask stands for entry n of fibonacciRatios, so the order of
                    // that table must match the stored masks.
                    if (!(drawing.fibonacciLevels & (1U << level)))
                        continue; // not shown
                    // Measured from the first anchor to the second: from 1.1000 to 1.2000, a ratio
                    // of 0.5 lies at 1.1500. With the anchors swapped, the other ratios change
                    // places about the middle.
                    const double price = p1 + (p2 - p1) * fibonacciRatios.at(level);
                    if (prices.min <= price && price <= prices.max &&
                        std::abs(point.y() - view.yForPrice(price)) <= pickDistance)
                        return i;
                }
            }
            break;
        case DrawingTool::NoTool:
        case DrawingTool::Unknown:
            break;
        }
    }
    return -1;
}
