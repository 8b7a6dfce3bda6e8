#include "chart/chartdrawingdrag.h"

#include "chart/chartdrawinglayer.h"

#include <algorithm>
#include <cmath>

namespace {

// How near a press must come to an anchor to take it on its own, in pixels.
constexpr double gripDistance = 6.0;

// The time of a bar index: the bar's own inside the series, counted on in bar durations from
// the nearest end outside it (an anchor may lie beyond the loaded bars).
qint64 timeAtIndex(const QList<Candle> &candles, qint64 barMs, qint64 index)
{
    const qint64 last = candles.size() - 1;
    if (index < 0)
        return candles.first().time + index * barMs;
    if (index > last)
        return candles.last().time + (index - last) * barMs;
    return candles.at(index).time;
}

} // namespace

ChartDrawingDrag::Grip ChartDrawingDrag::gripAt(const ChartDrawingLayer &layer,
                                                const ChartViewport &view,
                                                const QList<Candle> &candles, qint64 barMs,
                                                QPoint point)
{
    const ChartViewport::Range range = view.visibleRange();
    if (range.last < 0 || candles.isEmpty())
        return {};
    const QList<ChartWidget::Drawing> &drawings = layer.drawings();
    for (qsizetype i = drawings.size() - 1; i >= 0; --i) {
        const ChartWidget::Drawing &drawing = drawings.at(i);
        // Lines along an axis have nothing to reshape: they move whole.
        if (!drawing.selected || drawing.points.size() != 2)
            continue;
        for (int a = 0; a < 2; ++a) {
            const QPointF at =
                ChartDrawingLayer::anchorPoint(view, range, candles, barMs, drawing.points.at(a));
            if (std::hypot(at.x() - point.x(), at.y() - point.y()) <= gripDistance)
                return Grip{i, a};
        }
    }
    return Grip{layer.drawingAt(view, candles, barMs, QPointF(point)), -1};
}

void ChartDrawingDrag::begin(Grip grip, QPoint pos, const QList<DrawingPoint> &points)
{
    m_grip = grip;
    m_start = pos;
    m_points = points;
    m_moved = false;
}

QList<DrawingPoint> ChartDrawingDrag::pointsAt(const ChartViewport &view,
                                               const QList<Candle> &candles, qint64 barMs,
                                               QPoint pos)
{
    if (!m_moved && (pos - m_start).manhattanLength() < threshold)
        return m_points;
    m_moved = true;
    const ChartViewport::Range range = view.visibleRange();
    if (range.last < 0 || candles.isEmpty())
        return m_points;
    QList<DrawingPoint> points = m_points;
    if (m_grip.anchor >= 0 && m_grip.anchor < points.size()) {
        // The anchor goes where the pointer is, on a bar of the series as a placed one does.
        const qint64 bar = std::clamp<qint64>(view.indexAtX(pos.x()), 0, candles.size() - 1);
        points[m_grip.anchor] = DrawingPoint{candles.at(bar).time, view.priceAtY(pos.y())};
        return points;
    }
    const qint64 bars = view.indexAtX(pos.x()) - view.indexAtX(m_start.x());
    const double price = view.priceAtY(pos.y()) - view.priceAtY(m_start.y());
    const qint64 lastTime = candles.at(range.last).time;
    for (DrawingPoint &point : points) {
        const qint64 index = ChartViewport::anchorIndex(point.time, range.last, lastTime, barMs);
        point.time = std::max<qint64>(timeAtIndex(candles, barMs, index + bars), 0);
        point.price += price;
    }
    return points;
}

void ChartDrawingDrag::end()
{
    m_grip = Grip{};
    m_points.clear();
    m_moved = false;
}

bool ChartDrawingDrag::releasePlaces(QPoint pos) const
{
    return m_anchorPress.x() >= 0 && (pos - m_anchorPress).manhattanLength() >= threshold;
}
