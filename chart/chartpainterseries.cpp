// ChartPainter's cached layer, step by step in paint order: the price and time grids, volume,
// the series as candlesticks, bars or a line, the moving averages with their legend, and the RSI
// pane painted over the cached layer.

#include "chart/chartpainter.h"

#include "chart/chartlook.h"

#include "look/palette.h"
#include "market/timeaxis.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor rsiLevelColor = Palette::rsiLevel;
const QColor rsiLineColor = Palette::rsiLine;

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

void ChartPainter::paintPriceGrid(QPainter &painter, const ChartViewport &view)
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
    const PenRows &rows = penRows(m_chart.m_colors.grid, Qt::DotLine);
    for (const QLine &line : std::as_const(m_gridLines))
        rows.fill(painter, line.x1(), line.x2(), line.y1(), m_paintBounds);
    painter.setPen(m_chart.m_colors.axis);
    for (qsizetype i = 0; i < m_gridLines.size(); ++i) {
        const int y = m_gridLines.at(i).y1();
        drawPrepared(painter, QRect(plot.right() + 4, y - 8, 62, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, priceText(m_gridPrices.at(i), -1));
    }
}

void ChartPainter::paintTimeGrid(QPainter &painter, const ChartViewport &view,
                                 ChartViewport::Range range)
{
    if (range.last < 0)
        return;
    const QRect plot = view.plotRect();
    // Lines and labels come from the whole visible range, whatever part is being painted, so
    // that a partial paint leaves out the same labels as a whole one.
    const TimeAxis::Step step = TimeAxis::chooseStep(m_chart.m_barMs, m_chart.m_barSpacing);
    const TimeMarksKey key{range.first, range.last, step, m_chart.m_barSpacing,
                           m_chart.m_candles.at(range.last).time};
    if (key != m_timeMarksKey) {
        const QFontMetrics metrics(m_font);
        TimeAxis::marks(
            m_chart.m_candles, range.first, range.last, step, m_chart.m_barMs, m_chart.m_barSpacing,
            [&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
            m_timeMarks);
        m_timeMarksKey = key;
    }
    m_gridLines.clear();
    m_labels.clear();
    const ChartViewport::Range drawn = drawnBars(range);
    for (const TimeAxis::Mark &mark : std::as_const(m_timeMarks)) {
        if (mark.index > drawn.last || mark.index < drawn.first)
            continue;
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(mark.index)));
        if (x < plot.left())
            break;
        m_gridLines.append(QLine(x, plot.top(), x, plot.bottom()));
        if (!mark.label.isEmpty())
            m_labels.append({QRect(x - 44, view.timeAxisBaseline() + 3, 88, 18), mark.label});
    }
    dottedColumns(painter, m_gridLines, m_chart.m_colors.grid, m_dots);
    painter.setPen(m_chart.m_colors.axis);
    for (const Label &label : std::as_const(m_labels))
        drawText(painter, label.rect, Qt::AlignCenter, label.text);
}

void ChartPainter::paintVolume(QPainter &painter, const ChartViewport &view,
                               ChartViewport::Range range)
{
    const QRect plot = view.plotRect();
    const double peak = maxVolume(range);
    const int area = static_cast<int>(plot.height() * 0.14);
    const int w = std::max(static_cast<int>(m_chart.m_barSpacing * 0.6), 1);
    m_rects.clear();
    const ChartViewport::Range drawn = drawnBars(range);
    for (qsizetype i = drawn.first; i <= drawn.last; ++i) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        if (x + w < plot.left())
            continue;
        const int h = static_cast<int>(m_chart.m_candles.at(i).volume / peak * area);
        if (h > 0)
            m_rects.append(QRect(x - w / 2, plot.bottom() - h, w, h));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_chart.m_colors.vol);
    painter.drawRects(m_rects.constData(), static_cast<int>(m_rects.size()));
    painter.setBrush(Qt::NoBrush);
}

void ChartPainter::paintSeries(QPainter &painter, const ChartViewport &view,
                               ChartViewport::Range range)
{
    const QRect plot = view.plotRect();
    const auto y = [&view](double price) { return static_cast<int>(view.yForPrice(price)); };

    if (m_chart.m_chartType == ChartType::Line) {
        m_polyline.clear();
        for (qsizetype i = range.first; i <= range.last; ++i)
            m_polyline.append(QPointF(view.xForIndex(static_cast<double>(i)),
                                      view.yForPrice(m_chart.m_candles.at(i).close)));
        painter.setPen(QPen(m_chart.m_colors.line, 1.2, Qt::SolidLine));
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
    if (m_chart.m_chartType == ChartType::Bars) {
        const int t = std::max(static_cast<int>(m_chart.m_barSpacing * 0.36), 1);
        for (qsizetype i = range.first; i <= range.last; ++i) {
            const Candle &c = m_chart.m_candles.at(i);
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
        fillRects(painter, m_upRects, m_chart.m_colors.up);
        fillRects(painter, m_downRects, m_chart.m_colors.down);
        return;
    }

    const int b = std::max(static_cast<int>(m_chart.m_barSpacing * 0.72), 1);
    const int half = b / 2;
    const bool bodies = m_chart.m_barSpacing >= 2.5;
    m_hollowRects.clear();
    m_filledRects.clear();
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const Candle &c = m_chart.m_candles.at(i);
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
    fillRects(painter, m_upRects, m_chart.m_colors.up);
    fillRects(painter, m_downRects, m_chart.m_colors.down);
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
    fillRects(painter, m_upRects, m_chart.m_colors.up);
    fillRects(painter, m_downRects, m_chart.m_colors.bg);
    fillRects(painter, m_filledRects, m_chart.m_colors.down);
}

void ChartPainter::fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color)
{
    if (rects.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(rects.constData(), static_cast<int>(rects.size()));
    painter.setBrush(Qt::NoBrush);
}

void ChartPainter::paintLine(QPainter &painter, const QList<double> &values,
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

void ChartPainter::paintMovingAverages(QPainter &painter, const ChartViewport &view,
                                       ChartViewport::Range range)
{
    for (const MovingAverage &average : std::as_const(m_chart.m_movingAverages)) {
        const QList<double> &values =
            m_indicators.ma(m_chart.m_candles, average.type, average.period, average.price);
        painter.setPen(QPen(average.color, 1));
        paintLine(painter, values, range, view, 0, 0, false);
    }
}

void ChartPainter::paintBands(QPainter &painter, const ChartViewport &view,
                              ChartViewport::Range range)
{
    const ChartStudies &studies = m_chart.m_studies;
    if (!studies.bandsShown)
        return;
    const Studies::Bands &bands = m_studies.bands(m_chart.m_candles, studies.bands);
    painter.setPen(QPen(studies.bandsColor, 1));
    paintLine(painter, bands.upper, range, view, 0, 0, false);
    paintLine(painter, bands.lower, range, view, 0, 0, false);
    // Solid, a shade darker: a dash pattern would restart wherever a part of the layer is
    // painted again, and the line would not join up.
    painter.setPen(QPen(studies.bandsColor.darker(140), 1));
    paintLine(painter, bands.middle, range, view, 0, 0, false);
}

void ChartPainter::paintLegend(QPainter &painter, const ChartViewport &view)
{
    const QRect plot = view.plotRect();
    const QFontMetrics metrics(painter.font());
    // Laid out once per set of lines: the legend band is crossed by every tick's column. The
    // averages' entries first, then the bands'.
    const ChartStudies &studies = m_chart.m_studies;
    const qsizetype entries = m_chart.m_movingAverages.size() + (studies.bandsShown ? 1 : 0);
    const int left = std::max(plot.left() + 6, m_chart.m_legendLeft);
    if (m_legend.size() != entries || m_legendStart != left) {
        m_legend.clear();
        m_legendStart = left;
        int x = left;
        QStringList texts;
        for (const MovingAverage &average : std::as_const(m_chart.m_movingAverages))
            texts.append(ChartWidget::maLegend(average));
        if (studies.bandsShown)
            texts.append(QStringLiteral("BB(%1, %2)")
                             .arg(studies.bands.period)
                             .arg(studies.bands.deviations));
        for (const QString &text : std::as_const(texts)) {
            const int width = metrics.horizontalAdvance(text);
            m_legend.append({x, prepareText(text, m_font), width});
            x += width + 12;
        }
    }
    const int top = plot.top() + 28 - metrics.ascent();
    for (qsizetype i = 0; i < m_legend.size(); ++i) {
        painter.setPen(i < m_chart.m_movingAverages.size() ? m_chart.m_movingAverages.at(i).color
                                                           : studies.bandsColor);
        drawPrepared(painter, QRect(m_legend.at(i).x, top, 0, 0), Qt::AlignLeft,
                     m_legend.at(i).text);
    }
}

int ChartPainter::legendAt(QPoint point) const
{
    const QFontMetrics metrics(m_font);
    const int baseline = 28; // below the plot's top, as paintLegend writes it
    if (point.y() < baseline - metrics.ascent() - 2 || point.y() > baseline + metrics.descent() + 2)
        return -1;
    for (qsizetype i = 0; i < m_legend.size(); ++i) {
        const LegendEntry &entry = m_legend.at(i);
        if (point.x() >= entry.x - 3 && point.x() <= entry.x + entry.width + 3)
            return i < m_chart.m_movingAverages.size() ? static_cast<int>(i)
                                                       : ChartWidget::bandsLegend;
    }
    return -1;
}

void ChartPainter::paintRsi(QPainter &painter, const ChartViewport &view,
                            ChartViewport::Range range, const QRect &pane)
{
    painter.fillRect(pane, ChartLook(m_chart.m_colors).paneBackground());
    // Rows and columns of one pixel are fills cut to the part being painted: a stroked line
    // would be walked across the whole pane only to be clipped.
    const PenRows &gridRow = penRows(m_chart.m_colors.grid, Qt::SolidLine);
    gridRow.fill(painter, pane.left(), pane.right(), pane.top(), m_paintBounds);
    for (const double level : {m_chart.m_studies.rsiLow, m_chart.m_studies.rsiHigh}) {
        const int y = static_cast<int>(pane.top() + pane.height() * (100 - level) / 100.0);
        penRows(rsiLevelColor, Qt::DotLine)
            .fill(painter, pane.left(), pane.right(), y, m_paintBounds);
        painter.setPen(m_chart.m_colors.axis);
        // Top-aligned in the box, unlike the price axis labels.
        drawText(painter, QRect(pane.right() + 4, y - 8, 62, 16), Qt::AlignLeft,
                 QString::number(level));
    }
    painter.setPen(QPen(rsiLineColor, 1.0));
    paintLine(painter, m_indicators.rsi(m_chart.m_candles, m_chart.m_rsiPeriod), drawnBars(range),
              view, pane.top(), pane.height(), true);
    painter.setPen(m_chart.m_colors.axis);
    drawText(painter, QRect(pane.left() + 6, pane.top() + 14 - QFontMetrics(m_font).ascent(), 0, 0),
             Qt::AlignLeft, QStringLiteral("RSI(%1)").arg(m_chart.m_rsiPeriod));
}
