// ChartPainter's drawings in the cached layer: horizontal and vertical lines, trend lines,
// rectangles and Fibonacci levels with their labels, the selected one with its handles.

#include "chart/chartpainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int handleSize = 6;

QRect centredHandle(QPointF point)
{
    return QRect(static_cast<int>(point.x()) - handleSize / 2,
                 static_cast<int>(point.y()) - handleSize / 2, handleSize, handleSize);
}

} // namespace

const ChartPainter::DrawingLabel &ChartPainter::drawingLabel(qsizetype drawing, int level,
                                                             double price)
{
    // A slot per drawing and level, checked against the price it was made for: a drawing that
    // moved, or another one now at its index, gets its text made again.
    if (m_drawingLabels.size() != m_layer.drawings().size())
        m_drawingLabels.resize(m_layer.drawings().size());
    DrawingLabel &label = m_drawingLabels[drawing][std::max(level, 0)];
    if (!label.made || label.price != price || label.level != level) {
        label.made = true;
        label.price = price;
        label.level = level;
        label.text = priceText(price, level);
        label.size = label.text.size().toSize() + QSize(1, 1);
    }
    return label;
}

void ChartPainter::paintDrawings(QPainter &painter, const ChartViewport &view,
                                 ChartViewport::Range range)
{
    if (range.last < 0)
        return;
    const QRect plot = view.plotRect();
    const ChartViewport::PriceRange prices = view.prices();
    const auto inRange = [&prices](double price) {
        return prices.min <= price && price <= prices.max;
    };
    // Over a part, a drawing or a label that cannot reach it is skipped before anything is set
    // up for it. Four pixels around a label hold any glyph that reaches past its advance; the
    // handles of a selected drawing reach half their size around its points.
    const auto reaches = [this](const QRect &bounds) {
        return m_paintBounds.isNull() || m_paintBounds.intersects(bounds);
    };
    const auto labelReaches = [&reaches](const DrawingLabel &label, QPoint topLeft) {
        return reaches(QRect(topLeft, label.size).adjusted(-4, -4, 4, 4));
    };
    const int smallAscent = QFontMetrics(m_smallFont).ascent();
    constexpr int reach = handleSize + 2;
    for (qsizetype i = 0; i < m_layer.drawings().size(); ++i) {
        const Drawing &drawing = m_layer.drawings().at(i);
        const DrawingTool type = drawing.toolType;
        const qsizetype count = drawing.points.size();
        const bool plain = !drawing.selected && !drawing.unsaved && drawing.width <= 1 &&
                           drawing.lineStyle == DrawingLineStyle::Solid;
        // Set once, for the first line or label of the drawing that is painted.
        bool penSet = false;
        const auto setPen = [&painter, &drawing, &penSet] {
            if (penSet)
                return;
            penSet = true;
            const int width = std::max(drawing.width, 1) + (drawing.selected ? 1 : 0);
            if (drawing.unsaved) {
                // Not stored on the server yet: faint and dashed until it is.
                QColor faint = drawing.color;
                faint.setAlpha(110);
                painter.setPen(QPen(faint, width, Qt::DashLine));
            } else {
                const Qt::PenStyle style =
                    drawing.lineStyle == DrawingLineStyle::Dashed   ? Qt::DashLine
                    : drawing.lineStyle == DrawingLineStyle::Dotted ? Qt::DotLine
                                                                    : Qt::SolidLine;
                painter.setPen(QPen(drawing.color, width, style));
            }
        };
        // A plain one-pixel line along a row or a column covers the same pixels as a one-pixel
        // fill, which costs a small part of stroking it (the stroker walks every pixel).
        const auto row = [&painter, &drawing, plain](int x1, int x2, int y) {
            if (plain)
                painter.fillRect(QRect(x1, y, x2 - x1 + 1, 1), drawing.color);
            else
                painter.drawLine(x1, y, x2, y);
        };
        if (type == DrawingTool::HorizontalLine && count >= 1) {
            const double price = drawing.points.first().price;
            if (!inRange(price))
                continue;
            const int y = static_cast<int>(view.yForPrice(price));
            if (reaches(QRect(plot.left() - reach, y - reach, plot.width() + 2 * reach,
                              2 * reach + 1))) {
                setPen();
                row(plot.left(), plot.right(), y);
                if (drawing.selected)
                    painter.drawRect(plot.left() + 2, y - 3, handleSize, handleSize);
            }
            const DrawingLabel &label = drawingLabel(i, -1, price);
            const QPoint at(plot.left() + 6, y - 14);
            if (labelReaches(label, at)) {
                setPen();
                painter.drawStaticText(at, label.text);
            }
        } else if (type == DrawingTool::VerticalLine && count >= 1) {
            const int x = static_cast<int>(
                view.clampedToReach(anchorPoint(view, range, drawing.points.first())).x());
            if (!reaches(QRect(x - reach, plot.top(), 2 * reach + 1, plot.height())))
                continue;
            setPen();
            if (plain)
                painter.fillRect(QRect(x, plot.top(), 1, plot.height()), drawing.color);
            else
                painter.drawLine(x, plot.top(), x, plot.bottom());
            if (drawing.selected)
                painter.drawRect(x - 3, plot.top() + 2, handleSize, handleSize);
        } else if (type == DrawingTool::TrendLine && count == 2) {
            QPointF a = anchorPoint(view, range, drawing.points.at(0));
            QPointF b = anchorPoint(view, range, drawing.points.at(1));
            // Only the part near the plot: the same pixels, and no coordinate overflows.
            if (!view.clipToReach(&a, &b) ||
                !reaches(QRectF(a, b).normalized().toAlignedRect().adjusted(-reach, -reach, reach,
                                                                            reach)))
                continue;
            setPen();
            painter.drawLine(a, b);
            if (drawing.selected) {
                painter.drawRect(centredHandle(a));
                painter.drawRect(centredHandle(b));
            }
        } else if (type == DrawingTool::Rectangle && count == 2) {
            const QRectF box =
                QRectF(view.clampedToReach(anchorPoint(view, range, drawing.points.at(0))),
                       view.clampedToReach(anchorPoint(view, range, drawing.points.at(1))))
                    .normalized();
            if (!reaches(box.toAlignedRect().adjusted(-reach, -reach, reach, reach)))
                continue;
            setPen();
            QColor fill = drawing.color;
            fill.setAlpha(28);
            painter.fillRect(box, fill);
            painter.drawRect(box);
        } else if (type == DrawingTool::Fibonacci && count == 2) {
            const QPointF a = view.clampedToReach(anchorPoint(view, range, drawing.points.at(0)));
            const QPointF b = view.clampedToReach(anchorPoint(view, range, drawing.points.at(1)));
            const double p1 = drawing.points.at(0).price;
            const double p2 = drawing.points.at(1).price;
            const int xl = static_cast<int>(std::min(a.x(), b.x()));
            const int xr = static_cast<int>(std::max(a.x(), b.x()));
            const bool linesReach =
                reaches(QRect(QPoint(xl - reach, plot.top()), QPoint(xr + reach, plot.bottom())));
            if (linesReach)
                setPen();
            // The labels are prepared layouts placed by their top: the baseline less the ascent.
            bool smallFont = false;
            const auto &ratios = ChartDrawingLayer::fibonacciRatios;
            for (int level = 0; level < static_cast<int>(ratios.size()); ++level) {
                if (!(drawing.fibonacciLevels & (1U << level)))
                    continue; // hidden by the user
                const double price = p1 + (p2 - p1) * ratios.at(level);
                if (!inRange(price))
                    continue;
                const int y = static_cast<int>(view.yForPrice(price));
                if (linesReach)
                    row(xl, xr, y);
                const DrawingLabel &label = drawingLabel(i, level, price);
                const QPoint at(xr + 4, y + 4 - smallAscent);
                if (!labelReaches(label, at))
                    continue;
                setPen();
                if (!smallFont) {
                    painter.setFont(m_smallFont);
                    smallFont = true;
                }
                painter.drawStaticText(at, label.text);
            }
            if (smallFont)
                painter.setFont(m_font);
            if (linesReach && drawing.selected) {
                painter.drawRect(centredHandle(a));
                painter.drawRect(centredHandle(b));
            }
        }
    }
}
