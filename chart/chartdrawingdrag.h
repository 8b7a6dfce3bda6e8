#pragma once

#include "chart/chartwidget.h"
#include "market/candle.h"
#include "market/chartviewport.h"
#include "market/drawingpoint.h"

#include <QList>
#include <QPoint>
#include <QPointF>

class ChartDrawingLayer;

// A drawing dragged with the mouse: the whole of it, or one of its anchors on its own. The
// anchors follow the pointer in whole bars and in price; nothing is stored until the drop.
// Also the press of a two-anchor tool that may be dragged out to its second anchor.
class ChartDrawingDrag
{
public:
    // How far the pointer must travel before a press becomes a drag, in pixels.
    static constexpr int threshold = 4;

    // Where a press picks up a drawing: its index and the anchor (-1: the whole drawing).
    struct Grip
    {
        qsizetype drawing = -1;
        int anchor = -1;
    };

    // The anchor handles of the selected drawing win, then any drawing's line.
    static Grip gripAt(const ChartDrawingLayer &layer, const ChartViewport &view,
                       const QList<Candle> &candles, qint64 barMs, QPoint point);

    void begin(Grip grip, QPoint pos, const QList<DrawingPoint> &points);
    bool active() const { return m_grip.drawing >= 0; }
    // The pointer went past the threshold since the press.
    bool moved() const { return m_moved; }
    qsizetype drawing() const { return m_grip.drawing; }
    // The anchors with the pointer at pos (the drag is marked moved once past the threshold).
    QList<DrawingPoint> pointsAt(const ChartViewport &view, const QList<Candle> &candles,
                                 qint64 barMs, QPoint pos);
    void end();

    // A two-anchor tool's first anchor was pressed at pos: a release far enough away places
    // the second one there.
    void pressedAnchor(QPoint pos) { m_anchorPress = pos; }
    bool releasePlaces(QPoint pos) const;
    void clearAnchorPress() { m_anchorPress = QPoint(-1, -1); }

private:
    Grip m_grip;
    QPoint m_start;
    QList<DrawingPoint> m_points; // as they were at the press
    bool m_moved = false;
    QPoint m_anchorPress{-1, -1};
};
