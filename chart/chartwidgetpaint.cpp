// ChartWidget's paint handler: every element in paint order, later ones covering earlier ones.
// No antialiasing and no clipping; elements stay inside the plot through range checks only.

#include "chart/chartwidget.h"

#include "chart/penrows.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QColor askColor(0xff, 0x4a, 0x4a);
const QColor bidColor(0x3b, 0xa7, 0xff);
const QColor crosshairColor(0x77, 0x77, 0x77);
const QColor tagColor(0x33, 0x33, 0x33);
const QColor headerColor(0xb8, 0xb8, 0xb8);
// The same amber as every other "no longer live" sign of the terminal.
const QColor staleColor(0xff, 0xa7, 0x26);
const QColor previewColor(0xe0, 0xe0, 0xe0);
const QColor rulerColor(0xff, 0xb3, 0x00);
const QColor rsiBackground(0x0a, 0x0a, 0x0a);
const QColor rsiLevelColor(0x44, 0x44, 0x44);
const QColor rsiLineColor(0xc7, 0x92, 0xea);
const QColor shiftMarkerColor(0x8a, 0x8a, 0x8a);

constexpr int handleSize = 6;

// Inclusive integer convention of the toolkit: the outline of a filled box sits on its last
// row and column, so it is drawn one pixel smaller on the right and bottom.
QRect outline(const QRect &box)
{
    return box.adjusted(0, 0, -1, -1);
}

QRect centredHandle(QPointF point)
{
    return QRect(static_cast<int>(point.x()) - handleSize / 2,
                 static_cast<int>(point.y()) - handleSize / 2, handleSize, handleSize);
}

// Upright dotted lines are drawn as their dots: the painter's dash stroker would visit every
// pixel separately.
void dottedColumns(QPainter &painter, const QList<QLine> &columns, const QColor &color,
                   QPolygon &dots)
{
    dots.clear();
    for (const QLine &column : columns) {
        for (int y = column.y1(); y <= column.y2(); y += 3)
            dots.append(QPoint(column.x1(), y));
    }
    painter.setPen(QPen(color, 0));
    painter.drawPoints(dots);
}

} // namespace

void ChartWidget::prepareIndicators()
{
    for (const MovingAverage &average : std::as_const(m_movingAverages))
        m_indicators.ma(m_candles, average.type, average.period);
    if (m_rsiEnabled)
        m_indicators.rsi(m_candles, m_rsiPeriod);
}

void ChartWidget::paintChart(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_candles.isEmpty()) {
        painter.fillRect(QRect(0, 0, width(), height()), m_colors.bg);
        painter.setPen(m_colors.axis);
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter,
                         tr("Waiting for data..."));
        return;
    }

    prepareIndicators();
    const ChartViewport view = viewport();
    const ChartViewport::Range range = view.visibleRange();
    paintBase(painter, view, range, false);
    paintOverlay(painter, view, range, nullptr);
}

void ChartWidget::paintBase(QPainter &painter, const ChartViewport &view,
                            ChartViewport::Range range, bool wholeBackground)
{
    const QRect whole(0, 0, width(), height());
    if (m_rsiEnabled && !wholeBackground) {
        // The RSI pane is filled opaquely last, so the background around it is enough: filling
        // the whole surface is the single largest cost of a paint.
        const QRect pane = view.rsiRect();
        painter.fillRect(QRect(0, 0, whole.width(), pane.top()), m_colors.bg);
        painter.fillRect(
            QRect(pane.right() + 1, pane.top(), whole.width() - pane.right() - 1, pane.height()),
            m_colors.bg);
        painter.fillRect(
            QRect(0, pane.bottom() + 1, whole.width(), whole.height() - pane.bottom() - 1),
            m_colors.bg);
    } else {
        painter.fillRect(whole, m_colors.bg);
    }
    painter.setFont(m_font);

    paintPriceGrid(painter, view);
    paintTimeGrid(painter, view, range);
    paintVolume(painter, view, range);
    paintSeries(painter, view, drawnBars(range));
    paintMovingAverages(painter, view, drawnBars(range));
    paintDrawings(painter, view, range);
    // The legend changes only with the lines, so it is kept with them rather than painted
    // again wherever the crosshair or a tick's column crosses it.
    painter.setFont(m_font);
    paintLegend(painter, view);
}

void ChartWidget::paintOverlay(QPainter &painter, const ChartViewport &view,
                               ChartViewport::Range range, const QRegion *region)
{
    // Over a region, each element is clipped to the part of the region it can reach and skipped
    // where there is none. An element that costs little to paint is painted once for each
    // rectangle of its part instead: a plain clip keeps the painter on its fast paths.
    const auto clipTo = [this, &painter, region](const QRegion &bounds) {
        if (region == nullptr)
            return true;
        const QRegion part = *region & bounds;
        if (part.isEmpty())
            return false;
        painter.setClipRegion(part);
        m_paintBounds = part.boundingRect();
        return true;
    };
    const auto eachRect = [this, &painter, region](const QRegion &bounds, const auto &paint) {
        if (region == nullptr) {
            paint();
            return;
        }
        for (const QRect &rect : *region &bounds) {
            painter.setClipRect(rect);
            m_paintBounds = rect;
            paint();
        }
    };
    painter.setFont(m_font);
    if (clipTo(headerRect(view)))
        paintHeader(painter, view);
    paintLevels(painter, view, region);
    eachRect(priceLineRegion(view, m_ask),
             [&] { paintPriceTag(painter, view, m_ask, askColor, false); });
    eachRect(priceLineRegion(view, m_bid),
             [&] { paintPriceTag(painter, view, m_bid, bidColor, true); });
    if (clipTo(crosshairRegion(view)))
        paintCrosshair(painter, view, region);
    if (clipTo(rulerRegion(view)))
        paintRuler(painter, view);
    if (clipTo(previewRegion(view)))
        paintPreview(painter, view, range);
    const QRect pane = view.rsiRect();
    const QRect rsiBand(0, pane.top() - 1, width(), pane.height() + 2);
    if (m_rsiEnabled) {
        // Part by part, each with only the line's segments that reach it.
        eachRect(rsiBand, [&] {
            if (region != nullptr)
                m_drawnBars = {view.indexAtX(m_paintBounds.left()) - 2,
                               view.indexAtX(m_paintBounds.right()) + 2};
            paintRsi(painter, view, range);
        });
        m_drawnBars = {0, std::numeric_limits<qsizetype>::max()};
    }
    eachRect(controlsRegion(view), [&] { paintControls(painter, view, range); });
    m_paintBounds = QRect();
}

void ChartWidget::paintPriceGrid(QPainter &painter, const ChartViewport &view)
{
    const QRect plot = view.plotRect();
    const ChartViewport::PriceRange prices = view.prices();
    const double step = ChartViewport::gridStep(prices.max - prices.min, plot.height());
    // Lines first, then labels: they never overlap, and one pen change per kind keeps the
    // painter off its slow path.
    m_gridLines.clear();
    m_gridPrices.clear();
    // Bounded: a step below the resolution of the prices (absurd server data) cannot hang.
    for (double v = std::ceil(prices.min / step) * step; v < prices.max && m_gridLines.size() < 200;
         v += step) {
        const int y = static_cast<int>(view.yForPrice(v));
        m_gridLines.append(QLine(plot.left(), y, plot.right(), y));
        m_gridPrices.append(v);
        if (v + step == v)
            break;
    }
    const PenRows &rows = penRows(m_colors.grid, Qt::DotLine);
    for (const QLine &line : std::as_const(m_gridLines))
        rows.fill(painter, line.x1(), line.x2(), line.y1(), m_paintBounds);
    painter.setPen(m_colors.axis);
    for (qsizetype i = 0; i < m_gridLines.size(); ++i) {
        const int y = m_gridLines.at(i).y1();
        drawPrepared(painter, QRect(plot.right() + 4, y - 8, 62, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, priceText(m_gridPrices.at(i), -1));
    }
}

void ChartWidget::paintTimeGrid(QPainter &painter, const ChartViewport &view,
                                ChartViewport::Range range)
{
    if (range.last < 0)
        return;
    const QRect plot = view.plotRect();
    const int k = ChartViewport::timeGridStep(m_barSpacing);
    m_gridLines.clear();
    m_labels.clear();
    const ChartViewport::Range drawn = drawnBars(range);
    for (qsizetype i = range.last - (range.last % k); i >= drawn.first; i -= k) {
        if (i > drawn.last)
            continue;
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        if (x < plot.left())
            break;
        m_gridLines.append(QLine(x, plot.top(), x, plot.bottom()));
        m_labels.append({QRect(x - 44, view.timeAxisBaseline() + 3, 88, 18),
                         timeLabel(m_candles.at(i).time, false, m_barMs)});
    }
    dottedColumns(painter, m_gridLines, m_colors.grid, m_dots);
    painter.setPen(m_colors.axis);
    for (const Label &label : std::as_const(m_labels))
        drawText(painter, label.rect, Qt::AlignCenter, label.text);
}

void ChartWidget::paintVolume(QPainter &painter, const ChartViewport &view,
                              ChartViewport::Range range)
{
    const QRect plot = view.plotRect();
    const double peak = maxVolume(range);
    const int area = static_cast<int>(plot.height() * 0.14);
    const int w = std::max(static_cast<int>(m_barSpacing * 0.6), 1);
    m_rects.clear();
    const ChartViewport::Range drawn = drawnBars(range);
    for (qsizetype i = drawn.first; i <= drawn.last; ++i) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        if (x + w < plot.left())
            continue;
        const int h = static_cast<int>(m_candles.at(i).volume / peak * area);
        if (h > 0)
            m_rects.append(QRect(x - w / 2, plot.bottom() - h, w, h));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colors.vol);
    painter.drawRects(m_rects.constData(), static_cast<int>(m_rects.size()));
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::paintSeries(QPainter &painter, const ChartViewport &view,
                              ChartViewport::Range range)
{
    const QRect plot = view.plotRect();
    const auto y = [&view](double price) { return static_cast<int>(view.yForPrice(price)); };

    if (m_chartType == 2) {
        m_polyline.clear();
        for (qsizetype i = range.first; i <= range.last; ++i)
            m_polyline.append(QPointF(view.xForIndex(static_cast<double>(i)),
                                      view.yForPrice(m_candles.at(i).close)));
        painter.setPen(QPen(m_colors.line, 1.2, Qt::SolidLine));
        painter.drawPolyline(m_polyline);
        return;
    }

    // Bars never overlap, so drawing all rising and all falling strokes in batches gives the
    // same pixels as bar by bar. Upright strokes and boxes are filled rectangles (a one pixel
    // line covers both end points), which the painter fills without its line rasteriser.
    m_upRects.clear();
    m_downRects.clear();
    const auto stroke = [](QList<QRect> &rects, int x, int y1, int y2) {
        rects.append(QRect(x, std::min(y1, y2), 1, std::abs(y2 - y1) + 1));
    };
    const auto tick = [](QList<QRect> &rects, int x1, int x2, int y) {
        rects.append(QRect(std::min(x1, x2), y, std::abs(x2 - x1) + 1, 1));
    };
    if (m_chartType == 1) {
        const int t = std::max(static_cast<int>(m_barSpacing * 0.36), 1);
        for (qsizetype i = range.first; i <= range.last; ++i) {
            const Candle &c = m_candles.at(i);
            const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
            if (x + t < plot.left())
                continue;
            QList<QRect> &rects = c.close < c.open ? m_downRects : m_upRects;
            const int yOpen = y(c.open);
            const int yClose = y(c.close);
            stroke(rects, x, y(c.high), y(c.low));
            tick(rects, x - t, x, yOpen);
            tick(rects, x, x + t, yClose);
        }
        fillRects(painter, m_upRects, m_colors.up);
        fillRects(painter, m_downRects, m_colors.down);
        return;
    }

    const int b = std::max(static_cast<int>(m_barSpacing * 0.72), 1);
    const int half = b / 2;
    const bool bodies = m_barSpacing >= 2.5;
    m_hollowRects.clear();
    m_filledRects.clear();
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const Candle &c = m_candles.at(i);
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        if (x + half < plot.left())
            continue;
        const bool rising = c.close >= c.open;
        QList<QRect> &rects = rising ? m_upRects : m_downRects;
        stroke(rects, x, y(c.high), y(c.low));
        const int yo = y(c.open);
        const int yc = y(c.close);
        const QRect body(x - half, std::min(yo, yc), b, std::max(std::abs(yc - yo), 1));
        if (!bodies)
            tick(rects, body.left(), body.right(), yc);
        else if (rising)
            m_hollowRects.append(body);
        else
            m_filledRects.append(body);
    }
    fillRects(painter, m_upRects, m_colors.up);
    fillRects(painter, m_downRects, m_colors.down);
    if (!bodies)
        return;
    // A hollow body: its one pixel outline (which spans width + 1 by height + 1, as the
    // painter strokes a box) in the up colour, the inside in the background colour.
    m_upRects.clear();
    m_downRects.clear();
    for (const QRect &body : std::as_const(m_hollowRects)) {
        m_upRects.append(body.adjusted(0, 0, 1, 1));
        if (body.width() > 1 && body.height() > 1)
            m_downRects.append(body.adjusted(1, 1, 0, 0));
    }
    fillRects(painter, m_upRects, m_colors.up);
    fillRects(painter, m_downRects, m_colors.bg);
    fillRects(painter, m_filledRects, m_colors.down);
}

void ChartWidget::fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color)
{
    if (rects.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(rects.constData(), static_cast<int>(rects.size()));
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::drawText(QPainter &painter, const QRect &rect, int flags, const QString &text)
{
    // Prepared layouts of the labels, reused while the texts repeat from paint to paint (price
    // and time labels change only when the view moves). Keyed by font as well as text.
    const QFont &font = painter.font();
    const QChar fontKey(font == m_smallFont ? u's' : font == m_boldFont ? u'b' : u'n');
    const QString key = fontKey + text;
    auto found = m_textCache.find(key);
    if (found == m_textCache.end()) {
        if (m_textCache.size() > 1024)
            m_textCache.clear();
        found = m_textCache.insert(key, prepareText(text, font));
    }
    drawPrepared(painter, rect, flags, *found);
}

QStaticText ChartWidget::prepareText(const QString &text, const QFont &font)
{
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.prepare(QTransform(), font);
    return prepared;
}

const QStaticText &ChartWidget::priceText(double price, int ratio)
{
    // Keyed by the number itself: the text is made only the first time a price is shown.
    const PriceTextKey key{price, ratio};
    auto found = m_priceTexts.find(key);
    if (found == m_priceTexts.end()) {
        if (m_priceTexts.size() > 2048)
            m_priceTexts.clear();
        const QString text = ratio < 0
                                 ? formatPrice(price, m_digits)
                                 : QStringLiteral("%1  %2").arg(
                                       QString::number(fibonacciRatios.at(ratio) * 100, 'f', 1),
                                       formatPrice(price, m_digits));
        const QFont &font = ratio == boldPrice ? m_boldFont : ratio < 0 ? m_font : m_smallFont;
        found = m_priceTexts.insert(key, prepareText(text, font));
    }
    return *found;
}

const PenRows &ChartWidget::penRows(const QColor &color, Qt::PenStyle style) const
{
    const QPair<QRgb, int> key(color.rgba(), static_cast<int>(style));
    auto found = m_penRows.find(key);
    if (found == m_penRows.end()) {
        if (m_penRows.size() > 64) // colour schemes tried one after another
            m_penRows.clear();
        found = m_penRows.insert(key, PenRows(color, style));
    }
    return *found;
}

void ChartWidget::drawPrepared(QPainter &painter, const QRect &rect, int flags,
                               const QStaticText &prepared) const
{
    const QSizeF size = prepared.size();
    double x = rect.left();
    if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    else if (flags & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    double y = rect.top();
    if (flags & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - size.height()) / 2;
    const QPointF at(std::round(x), std::round(y));
    // Four pixels around the layout's box hold any glyph that reaches past its advance.
    if (!m_paintBounds.isNull() &&
        !m_paintBounds.intersects(QRectF(at, size).toAlignedRect().adjusted(-4, -4, 4, 4)))
        return;
    painter.drawStaticText(at, prepared);
}

void ChartWidget::paintLine(QPainter &painter, const QList<double> &values,
                            ChartViewport::Range range, const ChartViewport &view, double paneTop,
                            double paneHeight, bool rsi)
{
    // A missing value breaks the line: each run of consecutive values is one polyline.
    m_polyline.clear();
    const auto flush = [&] {
        if (m_polyline.size() > 1)
            painter.drawPolyline(m_polyline);
        m_polyline.clear();
    };
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const double value = i < values.size() ? values.at(i) : std::nan("");
        if (std::isnan(value)) {
            flush();
            continue;
        }
        const double x = view.xForIndex(static_cast<double>(i));
        const double y = rsi ? paneTop + paneHeight * (100 - value) / 100 : view.yForPrice(value);
        m_polyline.append(QPointF(x, y));
    }
    flush();
}

void ChartWidget::paintMovingAverages(QPainter &painter, const ChartViewport &view,
                                      ChartViewport::Range range)
{
    for (const MovingAverage &average : std::as_const(m_movingAverages)) {
        const QList<double> &values = m_indicators.ma(m_candles, average.type, average.period);
        painter.setPen(QPen(average.color, 1));
        paintLine(painter, values, range, view, 0, 0, false);
    }
}

QPointF ChartWidget::anchorPoint(const ChartViewport &view, ChartViewport::Range range,
                                 const DrawingPoint &point) const
{
    const qint64 index =
        ChartViewport::anchorIndex(point.time, range.last, m_candles.at(range.last).time, m_barMs);
    return QPointF(view.xForIndex(static_cast<double>(index)), view.yForPrice(point.price));
}

const ChartWidget::DrawingLabel &ChartWidget::drawingLabel(qsizetype drawing, int level,
                                                           double price)
{
    // A slot per drawing and level, checked against the price it was made for: a drawing that
    // moved, or another one now at its index, gets its text made again.
    if (m_drawingLabels.size() != m_drawings.size())
        m_drawingLabels.resize(m_drawings.size());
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

void ChartWidget::paintDrawings(QPainter &painter, const ChartViewport &view,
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
    for (qsizetype i = 0; i < m_drawings.size(); ++i) {
        const Drawing &drawing = m_drawings.at(i);
        const QString &type = drawing.toolType;
        const qsizetype count = drawing.points.size();
        const bool plain = !drawing.selected && !drawing.unsaved;
        // Set once, for the first line or label of the drawing that is painted.
        bool penSet = false;
        const auto setPen = [&painter, &drawing, &penSet] {
            if (penSet)
                return;
            penSet = true;
            if (drawing.unsaved) {
                // Not stored on the server yet: faint and dashed until it is.
                QColor faint = drawing.color;
                faint.setAlpha(110);
                painter.setPen(QPen(faint, drawing.selected ? 2 : 1, Qt::DashLine));
            } else {
                painter.setPen(QPen(drawing.color, drawing.selected ? 2 : 1));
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
        if (type == u"hline" && count >= 1) {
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
        } else if (type == u"vline" && count >= 1) {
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
        } else if (type == u"trendline" && count == 2) {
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
        } else if (type == u"rectangle" && count == 2) {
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
        } else if (type == u"fibonacci" && count == 2) {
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
            for (int level = 0; level < static_cast<int>(fibonacciRatios.size()); ++level) {
                const double price = p1 + (p2 - p1) * fibonacciRatios.at(level);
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

void ChartWidget::paintHeader(QPainter &painter, const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    if (m_symbol.isEmpty())
        return;
    int x = plot.left() + 6;
    if (!plot.contains(m_mousePos)) {
        const Candle &newest = m_candles.last();
        const QString header =
            tr("%1,%2: %3   O: %4  H: %5  L: %6  C: %7")
                .arg(m_symbol, m_timeframeLabel, m_description, formatPrice(newest.open, m_digits),
                     formatPrice(newest.high, m_digits), formatPrice(newest.low, m_digits),
                     formatPrice(newest.close, m_digits));
        painter.setPen(headerColor);
        painter.drawText(QPoint(x, plot.top() + 13), header);
        // Measuring lays the text out again: only for the stale notice after it.
        if (m_priceAgeSeconds > 0)
            x += QFontMetrics(painter.font()).horizontalAdvance(header) + 12;
    }
    // Shown even while the pointer hides the header: a frozen chart must not pass for a quiet
    // market.
    if (m_priceAgeSeconds > 0) {
        painter.setPen(staleColor);
        painter.drawText(QPoint(x, plot.top() + 13),
                         tr("No prices for %1 s").arg(m_priceAgeSeconds));
    }
}

void ChartWidget::paintLegend(QPainter &painter, const ChartViewport &view)
{
    const QRect plot = view.plotRect();
    const QFontMetrics metrics(painter.font());
    // Laid out once per set of lines: the legend band is crossed by every tick's column.
    const int left = std::max(plot.left() + 6, m_legendLeft);
    if (m_legend.size() != m_movingAverages.size() || m_legendStart != left) {
        m_legend.clear();
        m_legendStart = left;
        int x = left;
        for (const MovingAverage &average : std::as_const(m_movingAverages)) {
            const QString text = maLegend(average);
            m_legend.append({x, prepareText(text, m_font)});
            x += metrics.horizontalAdvance(text) + 12;
        }
    }
    const int top = plot.top() + 28 - metrics.ascent();
    for (qsizetype i = 0; i < m_legend.size(); ++i) {
        painter.setPen(m_movingAverages.at(i).color);
        drawPrepared(painter, QRect(m_legend.at(i).x, top, 0, 0), Qt::AlignLeft,
                     m_legend.at(i).text);
    }
}

void ChartWidget::paintLevels(QPainter &painter, const ChartViewport &view, const QRegion *region)
{
    const QRect plot = view.plotRect();
    const ChartViewport::PriceRange prices = view.prices();
    const int widestGlyph = QFontMetrics(m_font).maxWidth();
    // The lines are fills cut to the part being painted and need no clip; the labels do.
    for (qsizetype i = 0; i < m_levels.size(); ++i) {
        const TradeLevel &level = m_levels.at(i);
        const bool dragged = i == m_dragLevel;
        const double price = dragged ? m_dragPrice : level.price;
        if (!(prices.min <= price && price <= prices.max))
            continue;
        const int y = static_cast<int>(view.yForPrice(price));
        const PenRows &rows = penRows(level.color, dragged ? Qt::SolidLine : level.style);
        const QString text =
            dragged ? QStringLiteral("%1  %2").arg(level.label, formatPrice(price, m_digits))
                    : level.label;
        // A tick repaints the forming bar's column, which crosses every level: a label wholly
        // outside the part painted now is not laid out only to be clipped away. The bound is
        // the widest glyph per character, so no label is cut short.
        const QRect labelRect(plot.left() + 6, y - 15, plot.width() - 12, 13);
        const int bound = widestGlyph * static_cast<int>(text.size());
        const QRect labelBounds(labelRect.topLeft(),
                                QSize(std::min(bound, labelRect.width()), labelRect.height()));
        if (region != nullptr) {
            const QRegion part = *region & levelBand(y);
            if (part.isEmpty())
                continue;
            painter.setClipping(false);
            for (const QRect &rect : part)
                rows.fill(painter, plot.left(), plot.right(), y, rect);
            if (!dragged && !part.intersects(labelBounds))
                continue;
            painter.setClipRegion(part);
            m_paintBounds = part.boundingRect();
        } else {
            rows.fill(painter, plot.left(), plot.right(), y);
        }
        painter.setPen(level.color);
        // The labels of levels at rest are laid out once; a dragged one changes with its price.
        if (dragged)
            painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        else
            drawText(painter, labelRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        if (dragged) {
            const QRect tag(plot.right() + 1, y - 9, tagWidth, tagHeight);
            painter.fillRect(tag, level.color.darker(280));
            painter.setPen(Qt::white);
            painter.drawText(tag, Qt::AlignCenter, formatPrice(price, m_digits));
        }
    }
}

void ChartWidget::paintPriceTag(QPainter &painter, const ChartViewport &view, double price,
                                const QColor &color, bool isBid)
{
    const ChartViewport::PriceRange prices = view.prices();
    if (!(price > 0) || !(prices.min <= price && price <= prices.max))
        return;
    const QRect plot = view.plotRect();
    const int y = static_cast<int>(view.yForPrice(price));
    penRows(color, Qt::DashLine).fill(painter, plot.left(), plot.right(), y, m_paintBounds);
    const QRect tag(plot.right() + 1, y - 9, tagWidth, tagHeight);
    if (isBid) {
        painter.fillRect(tag, color);
        painter.setPen(Qt::black);
    } else {
        painter.fillRect(tag, color.darker(280));
        painter.setPen(color);
        painter.drawRect(outline(tag));
        painter.setPen(Qt::white);
    }
    painter.setFont(isBid ? m_boldFont : m_font);
    drawPrepared(painter, tag, Qt::AlignCenter, priceText(price, isBid ? boldPrice : -1));
    painter.setFont(m_font);
}

void ChartWidget::paintCrosshair(QPainter &painter, const ChartViewport &view,
                                 const QRegion *region)
{
    const QRect plot = view.plotRect();
    if (!plot.contains(m_mousePos))
        return;
    // Its parts never overlap but for the text over the lines; over a region, the parts that
    // cannot reach it are left out.
    const auto meets = [region](const QRect &bounds) {
        return region == nullptr || region->intersects(bounds);
    };
    const int mx = m_mousePos.x();
    const int my = m_mousePos.y();
    if (meets(QRect(plot.left() - 1, my - 1, plot.width() + 2, 3)))
        penRows(crosshairColor, Qt::DashLine)
            .fill(painter, plot.left(), plot.right(), my, m_paintBounds);
    painter.setPen(QPen(crosshairColor, 1, Qt::DashLine));
    if (meets(QRect(mx - 1, plot.top() - 1, 3, plot.height() + 2)))
        painter.drawLine(mx, plot.top(), mx, plot.bottom());

    const QRect priceTag(plot.right() + 1, my - 9, tagWidth, tagHeight);
    painter.setPen(Qt::white);
    if (meets(priceTag.adjusted(-2, -2, 2, 2))) {
        painter.fillRect(priceTag, tagColor);
        drawPrepared(painter, priceTag, Qt::AlignCenter, priceText(view.priceAtY(my), -1));
    }

    const qint64 index = view.indexAtX(mx);
    if (index < 0 || index >= m_candles.size())
        return;
    const Candle &c = m_candles.at(index);
    const QRect timeTag(mx - 50, view.timeAxisBaseline() + 2, 100, 19);
    if (meets(timeTag.adjusted(-2, 0, 2, 2))) {
        painter.fillRect(timeTag, tagColor);
        painter.drawText(timeTag, Qt::AlignCenter, timeLabel(c.time, true, m_barMs));
    }
    if (meets(ohlcRect(view))) {
        painter.setPen(m_colors.axis);
        drawPrepared(painter, QRect(plot.left() + 6, plot.top() + 4, plot.width() - 12, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, ohlcText(c));
    }
}

const QStaticText &ChartWidget::ohlcText(const Candle &candle)
{
    // Laid out once per hovered bar and its prices: a tick or a move within the bar reuses it.
    const std::array<double, 4> prices{candle.open, candle.high, candle.low, candle.close};
    if (prices != m_ohlcPrices || m_ohlcDigits != m_digits) {
        m_ohlcPrices = prices;
        m_ohlcDigits = m_digits;
        m_ohlcText = prepareText(
            tr("O: %1   H: %2   L: %3   C: %4")
                .arg(formatPrice(candle.open, m_digits), formatPrice(candle.high, m_digits),
                     formatPrice(candle.low, m_digits), formatPrice(candle.close, m_digits)),
            m_font);
    }
    return m_ohlcText;
}

void ChartWidget::paintRuler(QPainter &painter, const ChartViewport &view) const
{
    if (m_measureStart.x() < 0 || m_measureEnd.x() < 0)
        return;
    painter.setPen(QPen(rulerColor, 1, Qt::DashLine));
    painter.drawLine(m_measureStart, m_measureEnd);
    const QString text = rulerText(view);
    const QRect box = rulerBox(view, text);
    painter.fillRect(box, QColor(0, 0, 0, 200));
    painter.setPen(rulerColor);
    painter.drawRect(outline(box));
    painter.drawText(box, Qt::AlignCenter, text);
}

void ChartWidget::paintPreview(QPainter &painter, const ChartViewport &view,
                               ChartViewport::Range range) const
{
    if (m_pendingPoints.size() != 1 || !view.plotRect().contains(m_mousePos) || range.last < 0)
        return;
    const QPointF anchor = anchorPoint(view, range, m_pendingPoints.first());
    painter.setPen(QPen(previewColor, 1, Qt::DashLine));
    if (m_tool == u"rectangle" || m_tool == u"fibonacci")
        painter.drawRect(QRectF(anchor, QPointF(m_mousePos)).normalized());
    else
        painter.drawLine(anchor, QPointF(m_mousePos));
}

void ChartWidget::paintRsi(QPainter &painter, const ChartViewport &view, ChartViewport::Range range)
{
    const QRect pane = view.rsiRect();
    painter.fillRect(pane, rsiBackground);
    // Rows and columns of one pixel are fills cut to the part being painted: a stroked line
    // would be walked across the whole pane only to be clipped.
    const PenRows &gridRow = penRows(m_colors.grid, Qt::SolidLine);
    gridRow.fill(painter, pane.left(), pane.right(), pane.top(), m_paintBounds);
    for (const int level : {30, 70}) {
        const int y = static_cast<int>(pane.top() + pane.height() * (100 - level) / 100.0);
        penRows(rsiLevelColor, Qt::DotLine)
            .fill(painter, pane.left(), pane.right(), y, m_paintBounds);
        painter.setPen(m_colors.axis);
        // Top-aligned in the box, unlike the price axis labels.
        drawText(painter, QRect(pane.right() + 4, y - 8, 62, 16), Qt::AlignLeft,
                 QString::number(level));
    }
    painter.setPen(QPen(rsiLineColor, 1.0));
    paintLine(painter, m_indicators.rsi(m_candles, m_rsiPeriod), drawnBars(range), view, pane.top(),
              pane.height(), true);
    painter.setPen(m_colors.axis);
    drawText(painter, QRect(pane.left() + 6, pane.top() + 14 - QFontMetrics(m_font).ascent(), 0, 0),
             Qt::AlignLeft, QStringLiteral("RSI(%1)").arg(m_rsiPeriod));
}

void ChartWidget::paintControls(QPainter &painter, const ChartViewport &view,
                                ChartViewport::Range range) const
{
    const QRect plot = view.plotRect();
    if (!m_autoScroll) {
        const QRect button(plot.right() - 30, plot.bottom() - 26, 24, 20);
        painter.fillRect(button, tagColor);
        painter.setPen(m_colors.axis);
        painter.drawRect(outline(button));
        painter.drawText(button, Qt::AlignCenter, QStringLiteral("\u00bb"));
    }
    if (m_chartShift && range.last >= 0) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(range.last)));
        if (plot.left() < x && x < plot.right()) {
            const QPolygon marker({QPoint(x - 4, plot.top() + 1), QPoint(x + 4, plot.top() + 1),
                                   QPoint(x, plot.top() + 6)});
            painter.setPen(Qt::NoPen);
            painter.setBrush(shiftMarkerColor);
            painter.drawPolygon(marker);
            painter.setBrush(Qt::NoBrush);
        }
    }
    // The frame: one-pixel fills, as the lines along a row or a column cover.
    painter.fillRect(QRect(plot.right(), plot.top(), 1, plot.height()), m_colors.grid);
    penRows(m_colors.grid, Qt::SolidLine)
        .fill(painter, plot.left(), plot.right(), plot.bottom(), m_paintBounds);
}
