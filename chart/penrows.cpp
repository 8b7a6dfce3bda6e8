#include "chart/penrows.h"

#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>

namespace {

// The painter's dash patterns for one-pixel pens, in pixels: on, off, on, off...
QList<int> dashes(Qt::PenStyle style)
{
    switch (style) {
    case Qt::DashLine:
        return {4, 2};
    case Qt::DotLine:
        return {1, 2};
    case Qt::DashDotLine:
        return {4, 2, 1, 2};
    case Qt::DashDotDotLine:
        return {4, 2, 1, 2, 1, 2};
    default:
        return {};
    }
}

} // namespace

PenRows::PenRows(const QColor &color, Qt::PenStyle style) : m_color(color)
{
    const QList<int> pattern = dashes(style);
    if (pattern.isEmpty())
        return;
    int period = 0;
    for (const int length : pattern)
        period += length;
    QImage image(period, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    int x = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        for (int n = 0; n < pattern.at(i); ++n, ++x) {
            if (i % 2 == 0)
                image.setPixelColor(x, 0, color);
        }
    }
    m_brush = QBrush(image);
    m_solid = false;
}

void PenRows::fill(QPainter &painter, int x1, int x2, int y, const QRect &bounds) const
{
    int left = x1;
    int right = x2;
    if (!bounds.isNull()) {
        if (y < bounds.top() || y > bounds.bottom())
            return;
        left = std::max(left, bounds.left());
        right = std::min(right, bounds.right());
    }
    if (left > right)
        return;
    const QRect row(left, y, right - left + 1, 1);
    if (m_solid) {
        painter.fillRect(row, m_color);
        return;
    }
    // The pattern starts at the line's left end, wherever the part painted starts.
    const QPoint origin = painter.brushOrigin();
    painter.setBrushOrigin(x1, y);
    painter.fillRect(row, m_brush);
    painter.setBrushOrigin(origin);
}
