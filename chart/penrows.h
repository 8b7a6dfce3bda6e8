#pragma once

#include <QBrush>
#include <QColor>
#include <QRect>

class QPainter;

// A one-pixel line along a row in a pen style (solid, dashed, dotted, dash-dotted), painted
// as a fill of the row with the same pixels as the painter's line of that pen drawn from the
// left end. A fill can be cut to any part of the row without the painter walking the rest of
// it, so a chart that repaints a narrow column pays for that column only.
class PenRows
{
public:
    PenRows(const QColor &color, Qt::PenStyle style);

    // The row from x1 to x2 (both included) at y, where it meets bounds (a null rectangle for
    // all of it).
    void fill(QPainter &painter, int x1, int x2, int y, const QRect &bounds = QRect()) const;

private:
    QColor m_color;
    QBrush m_brush; // the style's pattern; none for a solid line
    bool m_solid = true;
};
