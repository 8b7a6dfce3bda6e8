// ChartWidget's mouse and wheel: drawing tools, selecting drawings, the measuring ruler,
// dragging trade levels, panning and zooming (the keys are in chartwidgetkeys.cpp).

#include "chart/chartwidget.h"

#include "chart/chartdrawinglayer.h"
#include "chart/chartlook.h"
#include "chart/chartpainter.h"
#include "look/palette.h"
#include "net/records.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

qsizetype ChartWidget::levelAt(const ChartViewport &view, QPoint point) const
{
    const QRect plot = view.plotRect();
    if (!plot.contains(point))
        return -1;
    const ChartViewport::PriceRange prices = view.prices();
    for (qsizetype i = 0; i < m_levels.size(); ++i) {
        const TradeLevel &level = m_levels.at(i);
        if (!level.draggable)
            continue;
        const int y = static_cast<int>(plot.top() + (prices.max - level.price) /
                                                        (prices.max - prices.min) * plot.height());
        if (std::abs(point.y() - y) < 6)
            return i;
    }
    return -1;
}

bool ChartWidget::placeAnchor(const ChartViewport &view, QPoint point)
{
    const qint64 bar =
        std::clamp<qint64>(view.indexAtX(point.x()), 0, static_cast<qint64>(m_candles.size()) - 1);
    const DrawingPoint anchor{m_candles.at(bar).time, view.priceAtY(point.y())};
    switch (m_drawingLayer->place(anchor, ChartLook(m_colors).newDrawing())) {
    case ChartDrawingLayer::Placement::Ignored:
        return false; // not a tool this chart knows
    case ChartDrawingLayer::Placement::Anchored:
        repaintAll(); // the placement preview follows the mouse from here
        return true;
    case ChartDrawingLayer::Placement::Completed:
        break;
    }
    // A copy: the receivers may set the drawings again.
    const Drawing drawing = m_drawingLayer->drawings().last();
    emit drawingCreated(drawing);
    setTool(DrawingTool::NoTool);
    emit toolFinished();
    invalidateStatic();
    return false;
}

void ChartWidget::dropLevel()
{
    const qsizetype index = m_dragLevel;
    const bool out = std::exchange(m_dragOut, false);
    m_dragLevel = -1;
    updateCursor();
    if (index >= 0 && index < m_levels.size()) {
        const TradeLevel &level = m_levels.at(index);
        const double price = roundedDragPrice();
        if (out) {
            // Out of an entry: a new stop or target, unless dropped back on the entry.
            const TradeLevelKind kind = dragOutKind(index, price);
            if (kind != TradeLevelKind::Entry)
                emit levelDragged(level.tradeId, kind.name(), price);
        } else if (std::abs(price - level.price) * 1e12 >
                   std::min(std::abs(price), std::abs(level.price))) {
            // The level's own price after rounding is no change.
            emit levelDragged(level.tradeId, level.kind.name(), price);
        }
    }
    repaintAll();
}

void ChartWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // right-clicks are the chart window's menu
        return;
    }
    const QPoint pos = event->position().toPoint();
    const ChartViewport view = viewport();
    const QRect plot = view.plotRect();

    if (!m_autoScroll && QRect(plot.right() - 30, plot.bottom() - 26, 24, 20).contains(pos)) {
        scrollToEnd();
        invalidateStatic();
        return;
    }
    if (m_crosshairMode && plot.contains(pos)) {
        m_measuring = true;
        m_measureStart = pos;
        m_measureEnd = pos;
        repaintAll();
        return;
    }
    const DrawingTool placing = tool();
    if (placing != DrawingTool::NoTool && plot.contains(pos) && !m_candles.isEmpty()) {
        pressDrawing(view, pos);
        return;
    }
    if (placing == DrawingTool::NoTool && !m_candles.isEmpty() && pressDrawing(view, pos))
        return;
    if (!m_candles.isEmpty() && pressLevel(view, pos))
        return;
    m_panning = true;
    m_panStartPos = pos;
    m_panStartIndex = m_rightIndex;
    setCursor(Qt::ClosedHandCursor);
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event)
{
    // What follows the pointer is repainted where it was and where it goes; the cached layer
    // stays unless the view pans.
    const ChartViewport view = viewport();
    // The hovered bar's prices stay while the pointer moves within the bar.
    const auto hovered = [&view](QPoint pos) {
        return view.plotRect().contains(pos) ? view.indexAtX(pos.x()) : qint64(-1);
    };
    const bool sameBar = hovered(event->position().toPoint()) == hovered(m_mousePos);
    const QRegion before = m_painter->pointerRegion(view, !sameBar);
    m_mousePos = event->position().toPoint();
    m_keyCrosshair = -1; // the pointer takes the crosshair back
    if (moveDrawing(view))
        return;
    if (m_measuring) {
        m_measureEnd = m_mousePos;
    } else if (m_dragLevel >= 0) {
        const QRect plot = view.plotRect();
        m_dragPrice = view.priceAtY(std::clamp(m_mousePos.y(), plot.top(), plot.bottom()));
    } else if (m_panning) {
        const double newest = m_candles.isEmpty() ? 0 : static_cast<double>(m_candles.size() - 1);
        const int moved = m_mousePos.x() - m_panStartPos.x();
        m_rightIndex = std::clamp(m_panStartIndex - moved / m_barSpacing, 0.0, newest);
        setAutoScrollValue(m_rightIndex >= static_cast<double>(m_candles.size() - 1));
        invalidateStatic();
        return;
    } else if (!m_candles.isEmpty()) {
        if (tool() == DrawingTool::NoTool && !m_crosshairMode)
            setCursor(levelAt(view, m_mousePos) >= 0 || entryAt(view, m_mousePos) >= 0
                          ? Qt::SizeVerCursor
                          : Qt::ArrowCursor);
        const qint64 index = view.indexAtX(m_mousePos.x());
        if (view.plotRect().contains(m_mousePos) && index >= 0 && index < m_candles.size()) {
            const Candle &candle = m_candles.at(index);
            emit crosshairMoved(
                tr("O: %1  H: %2  L: %3  C: %4  V: %5")
                    .arg(formatPrice(candle.open, m_digits), formatPrice(candle.high, m_digits),
                         formatPrice(candle.low, m_digits), formatPrice(candle.close, m_digits))
                    .arg(candle.volume));
        }
    }
    repaintRegion(before | m_painter->pointerRegion(view, !sameBar));
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (releaseDrawing(event->position().toPoint()))
        return;
    if (m_measuring) {
        m_measuring = false;
        if (m_measureStart == m_measureEnd) {
            m_measureStart = QPoint(-1, -1);
            m_measureEnd = QPoint(-1, -1);
        }
        repaintAll();
    } else if (m_dragLevel >= 0) {
        dropLevel();
    } else if (m_panning) {
        m_panning = false;
        updateCursor();
    }
}

void ChartWidget::leaveEvent(QEvent *)
{
    const ChartViewport view = viewport();
    const QRegion before = m_painter->pointerRegion(view);
    m_mousePos = QPoint(-1, -1);
    m_keyCrosshair = -1;
    emit crosshairMoved(QString());
    repaintRegion(before | m_painter->pointerRegion(view));
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    const double factor = event->angleDelta().y() > 0 ? 1.2 : 0.8333333333333334;
    m_barSpacing = ChartViewport::clampSpacing(m_barSpacing * factor);
    invalidateStatic();
}
