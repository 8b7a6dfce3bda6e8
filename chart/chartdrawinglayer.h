#pragma once

#include "chart/chartwidget.h"
#include "market/candle.h"
#include "market/chartviewport.h"
#include "market/drawingpoint.h"
#include "market/drawingrecord.h"
#include "market/drawingtool.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <array>
#include <optional>

// The drawings of a ChartWidget as the widget holds them: the drawings shown with the one
// selected, the tool being placed and the anchors placed with it so far. Stored, undone and
// made again by the chart window; the widget says what the user did and paints what is here.
class ChartDrawingLayer
{
public:
    using Drawing = ChartWidget::Drawing;

    // The levels of a Fibonacci drawing, from its first anchor's price (0) to its second's (1).
    static constexpr std::array<double, 7> fibonacciRatios = fibonacciLevelRatios;

    // What one placed anchor did.
    enum class Placement
    {
        Ignored,   // no tool this chart knows
        Anchored,  // the first of two: the placement preview follows the pointer from here
        Completed, // the drawing is the last of drawings()
    };

    const QList<Drawing> &drawings() const { return m_drawings; }
    void setDrawings(const QList<Drawing> &drawings) { m_drawings = drawings; }
    DrawingTool tool() const { return m_tool; }
    // Drops the anchors placed with the tool before.
    void setTool(DrawingTool tool);
    // The anchors of the drawing being placed.
    const QList<DrawingPoint> &anchors() const { return m_anchors; }

    // Places an anchor with the current tool; a completed drawing takes the colour.
    Placement place(const DrawingPoint &anchor, const QColor &color);
    // Selects the drawing at an index and no other (none for -1); whether any changed.
    bool select(qsizetype index);
    // New anchors for the drawing at an index (one being dragged).
    void setPoints(qsizetype index, const QList<DrawingPoint> &points)
    {
        if (index >= 0 && index < m_drawings.size())
            m_drawings[index].points = points;
    }
    // Removes the selected drawing and returns it; nothing when none is selected.
    std::optional<Drawing> takeSelected();

    // The index of the topmost drawing under a point, or -1.
    qsizetype drawingAt(const ChartViewport &view, const QList<Candle> &candles, qint64 barMs,
                        QPointF point) const;

    // Where an anchor is on the surface: at its bar, or where its time would fall after the
    // newest bar (candles not empty, range.last the newest bar in view).
    static QPointF anchorPoint(const ChartViewport &view, ChartViewport::Range range,
                               const QList<Candle> &candles, qint64 barMs,
                               const DrawingPoint &point)
    {
        const qint64 index =
            ChartViewport::anchorIndex(point.time, range.last, candles.at(range.last).time, barMs);
        return QPointF(view.xForIndex(static_cast<double>(index)), view.yForPrice(point.price));
    }

private:
    QList<Drawing> m_drawings;
    DrawingTool m_tool;
    QList<DrawingPoint> m_anchors;
};
