// ChartWidget's drawings under the mouse: a drawing or one of its anchors dragged to new points,
// and a two-anchor tool placed by dragging out from its first anchor.

#include "chart/chartwidget.h"

#include "chart/chartdrawingdrag.h"
#include "chart/chartdrawinglayer.h"

#include <algorithm>

bool ChartWidget::pressDrawing(const ChartViewport &view, QPoint pos)
{
    if (tool() != DrawingTool::NoTool) {
        if (placeAnchor(view, pos))
            m_drawingDrag->pressedAnchor(pos);
        else
            m_drawingDrag->clearAnchorPress();
        return true;
    }
    const ChartDrawingDrag::Grip grip =
        ChartDrawingDrag::gripAt(*m_drawingLayer, view, m_candles, m_barMs, pos);
    if (m_drawingLayer->select(grip.drawing))
        invalidateStatic();
    if (grip.drawing < 0)
        return false;
    // Picked up at once: a press that does not move is a plain selection.
    m_drawingDrag->begin(grip, pos, m_drawingLayer->drawings().at(grip.drawing).points);
    return true;
}

bool ChartWidget::moveDrawing(const ChartViewport &view)
{
    if (!m_drawingDrag->active())
        return false;
    const bool wasMoved = m_drawingDrag->moved();
    const QList<DrawingPoint> points =
        m_drawingDrag->pointsAt(view, m_candles, m_barMs, m_mousePos);
    if (m_drawingDrag->moved()) {
        if (!wasMoved)
            setCursor(Qt::SizeAllCursor);
        m_drawingLayer->setPoints(m_drawingDrag->drawing(), points);
        invalidateStatic(); // the drawings are in the cached layer
    }
    return true;
}

bool ChartWidget::releaseDrawing(QPoint pos)
{
    if (m_drawingDrag->active()) {
        const bool moved = m_drawingDrag->moved();
        const qsizetype index = m_drawingDrag->drawing();
        m_drawingDrag->end();
        updateCursor();
        if (moved && index < m_drawingLayer->drawings().size()) {
            // A copy: the receivers may set the drawings again.
            const Drawing drawing = m_drawingLayer->drawings().at(index);
            emit drawingEdited(drawing);
        }
        return true;
    }
    // Pressed at the first anchor and released elsewhere: the second anchor is here.
    const bool places = m_drawingDrag->releasePlaces(pos) && tool() != DrawingTool::NoTool &&
                        m_drawingLayer->anchors().size() == 1 && !m_candles.isEmpty();
    m_drawingDrag->clearAnchorPress();
    if (!places)
        return false;
    const ChartViewport view = viewport();
    const QRect plot = view.plotRect();
    placeAnchor(view, QPoint(std::clamp(pos.x(), plot.left(), plot.right()),
                             std::clamp(pos.y(), plot.top(), plot.bottom())));
    return true;
}
