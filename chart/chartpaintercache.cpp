// ChartPainter's cached layer and the regions to repaint: the paint handler copies the cached
// background, grids, volume, candles, averages, drawings and the legend and paints the moving
// elements over them; events ask for the regions their elements leave and enter.

#include "chart/chartpainter.h"

#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

double ChartPainter::maxVolume(ChartViewport::Range range) const
{
    double peak = 1.0;
    for (qsizetype i = range.first; i <= range.last; ++i)
        peak = std::max(peak, static_cast<double>(m_chart.m_candles.at(i).volume));
    return peak;
}

ChartPainter::LayerKey ChartPainter::layerKey(const ChartViewport &view) const
{
    const ChartViewport::Range range = view.visibleRange();
    const ChartViewport::PriceRange prices = view.prices();
    return LayerKey{view.plotRect(),   view.rsiRect(), view.barSpacing(),
                    view.rightIndex(), view.margin(),  range.first,
                    range.last,        prices.min,     prices.max};
}

QRect ChartPainter::volumeBand(const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    const int area = static_cast<int>(plot.height() * 0.14);
    return QRect(plot.left() - 1, plot.bottom() - area - 1, plot.width() + 2, area + 3);
}

QRegion ChartPainter::volumeChanges(const ChartViewport &view, qsizetype until, double peak) const
{
    const QRect band = volumeBand(view);
    if (!(m_cacheVolume > 0) || !(peak > 0))
        return band;
    // As paintVolume computes them. A rescale moves the tops of some bars by a pixel or so: the
    // box around the rows between their old and new tops. One box, not one per bar: each part
    // of the cached layer painted again costs more than the rows it covers.
    const int area = static_cast<int>(view.plotRect().height() * 0.14);
    const int bottom = view.plotRect().bottom();
    const int w = std::max(static_cast<int>(m_chart.m_barSpacing * 0.6), 1);
    const ChartViewport::Range range = view.visibleRange();
    QRect changed;
    for (qsizetype i = range.first; i <= range.last && i < until; ++i) {
        const double volume = m_chart.m_candles.at(i).volume;
        const int before = static_cast<int>(volume / m_cacheVolume * area);
        const int after = static_cast<int>(volume / peak * area);
        if (before == after)
            continue;
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        changed |= QRect(x - w / 2 - 1, bottom - std::max(before, after) - 1, w + 2,
                         std::abs(after - before) + 2);
    }
    return changed & band;
}

QRegion ChartPainter::tickChanges(const ChartViewport &view, qsizetype lastBefore)
{
    QRegion changed;
    const ChartViewport::Range range = view.visibleRange();
    if (range.last >= 0) {
        // A new tallest bar rescales every volume bar, which mostly keeps its height in pixels.
        const double peak = maxVolume(range);
        if (peak != m_cacheVolume)
            changed += volumeChanges(view, lastBefore - 1, peak);
        m_cacheVolume = peak;
    }
    // The same view: only the forming bar changed in the cached layer, with the average and RSI
    // segments that end at it, so its column from the bar before it is painted again.
    const double half = m_chart.m_barSpacing / 2 + 3;
    const int left =
        static_cast<int>(std::floor(view.xForIndex(static_cast<double>(lastBefore - 1)) - half));
    const int right = static_cast<int>(
        std::ceil(view.xForIndex(static_cast<double>(m_chart.m_candles.size() - 1)) + half));
    changed += QRect(left, 0, right - left + 1, m_chart.height());
    m_cacheDirty += changed;
    // A pane scaled to its lines in view is painted again whole when the forming bar moved
    // its scale.
    return changed | rescaledPanes(view);
}

void ChartPainter::updateCache(const ChartViewport &view, qreal dpr)
{
    const QSize deviceSize(static_cast<int>(m_chart.width() * dpr),
                           static_cast<int>(m_chart.height() * dpr));
    const QRegion whole(m_chart.rect());
    if (m_cache.size() != deviceSize || m_cache.devicePixelRatio() != dpr) {
        m_cache = QPixmap(deviceSize);
        m_cache.setDevicePixelRatio(dpr);
        m_cacheDirty = whole;
    }
    // A change that did not say so is painted again in the layer here, and on the screen at
    // the next paint.
    const LayerKey key = layerKey(view);
    const ChartViewport::Range range = view.visibleRange();
    const double volume = range.last >= 0 ? maxVolume(range) : 0.0;
    if (key != m_cacheKey) {
        m_cacheKey = key;
        if (m_cacheDirty != whole) {
            m_cacheDirty = whole;
            m_chart.repaintAll();
        }
    } else if (volume != m_cacheVolume && !m_cacheDirty.contains(volumeBand(view))) {
        m_cacheDirty += volumeBand(view);
        m_chart.repaintRegion(volumeBand(view));
    }
    m_cacheVolume = volume;
    if (m_cacheDirty.isEmpty())
        return;
    QPainter painter(&m_cache);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_cacheDirty == whole) {
        paintBase(painter, view, range, true);
    } else {
        // Part by part, each clipped to a plain rectangle (the painter's fast paths) and
        // drawing only the bars that reach it.
        m_paintPeak = volume;
        for (const QRect &part : m_cacheDirty) {
            painter.setClipRect(part);
            // Time labels reach 44 pixels to each side of their bar, bodies half a bar and the
            // lines' segments a bar: a part above the time axis needs only the bars around it.
            const bool reachesLabels = part.bottom() > view.timeAxisBaseline();
            const int reach =
                (reachesLabels ? 50 : 4) + static_cast<int>(std::ceil(2 * m_chart.m_barSpacing));
            m_drawnBars = {view.indexAtX(part.left() - reach), view.indexAtX(part.right() + reach)};
            m_paintBounds = part;
            paintBase(painter, view, range, true);
        }
        m_drawnBars = {0, std::numeric_limits<qsizetype>::max()};
        m_paintBounds = QRect();
        m_paintPeak = 0;
    }
    m_cacheDirty = QRegion();
}

ChartViewport::Range ChartPainter::drawnBars(ChartViewport::Range range) const
{
    return {std::max(range.first, m_drawnBars.first), std::min(range.last, m_drawnBars.last)};
}

QRect ChartPainter::headerRect(const ChartViewport &view) const
{
    const QFontMetrics metrics(m_font);
    const int baseline = view.plotRect().top() + 13;
    return QRect(0, baseline - metrics.ascent() - 2, m_chart.width(),
                 metrics.ascent() + metrics.descent() + 4);
}

QRect ChartPainter::staleNoticeRect(const ChartViewport &view) const
{
    // A row of its own under the header, and under the averages' legend when there is one,
    // right of the one-click panel: it never covers the header, the hovered bar's prices or
    // the legend.
    const QFontMetrics metrics(m_font);
    const int rows = m_chart.m_movingAverages.isEmpty() ? 1 : 2;
    const int baseline = view.plotRect().top() + 13 + 15 * rows;
    const int left = std::max(view.plotRect().left() + 6, m_chart.m_legendLeft);
    return QRect(left, baseline - metrics.ascent() - 2, m_chart.width() - left,
                 metrics.ascent() + metrics.descent() + 4);
}

QRect ChartPainter::levelBand(int y) const
{
    // The line at y, the label in the 13 rows above it, the tag of a dragged level around it.
    const QFontMetrics metrics(m_font);
    const int top = y - 12 - metrics.height() / 2;
    return QRect(0, top, m_chart.width(), y + 11 - top);
}

QString ChartPainter::rulerText(const ChartViewport &view) const
{
    const RulerReading reading =
        measureRuler(view, m_chart.m_measureStart, m_chart.m_measureEnd, m_chart.m_digits);
    return ChartWidget::tr("%1 bars,  %2 points  (%3%)")
        .arg(reading.bars)
        .arg(reading.points)
        .arg(QString::number(reading.percent, 'f', 2));
}

QRect ChartPainter::rulerBox(const ChartViewport &view, const QString &text) const
{
    const QRect plot = view.plotRect();
    const QFontMetrics metrics(m_font);
    const int w = metrics.horizontalAdvance(text) + 10;
    int x = m_chart.m_measureEnd.x() + 8;
    int y = m_chart.m_measureEnd.y() - 22;
    if (x + w > plot.right())
        x = m_chart.m_measureEnd.x() - w - 8;
    if (y < plot.top())
        y = m_chart.m_measureEnd.y() + 8;
    return QRect(x, y, w, 18);
}

QRect ChartPainter::ohlcRect(const ChartViewport &view)
{
    // The hovered bar's prices, left-aligned in a box 16 rows high under the plot's top, as
    // far as their laid-out text reaches (it is laid out for the paint in any case).
    const QFontMetrics metrics(m_font);
    const QRect plot = view.plotRect();
    int right = m_chart.width();
    const qint64 index = view.indexAtX(m_chart.m_mousePos.x());
    if (plot.contains(m_chart.m_mousePos) && index >= 0 && index < m_chart.m_candles.size()) {
        const double text = ohlcText(m_chart.m_candles.at(index)).size().width();
        right = std::min(right, plot.left() + 6 + static_cast<int>(std::ceil(text)) + 4);
    }
    return QRect(0, plot.top(), right, std::max(24, metrics.height() + 12));
}

// One pixel around every line and two around boxes and texts, so that the device pixels of a
// line stay inside at any ratio.

QRegion ChartPainter::crosshairRegion(const ChartViewport &view, bool withOhlc)
{
    const QRect plot = view.plotRect();
    if (!plot.contains(m_chart.m_mousePos))
        return QRegion();
    const int mx = m_chart.m_mousePos.x();
    const int my = m_chart.m_mousePos.y();
    QRegion region(plot.left() - 1, my - 1, plot.width() + 2, 3);
    region += QRect(mx - 1, plot.top() - 1, 3, plot.height() + 2);
    region += QRect(plot.right() + 1, my - 9, tagWidth, tagHeight).adjusted(-2, -2, 2, 2);
    region += QRect(mx - 50, view.timeAxisBaseline() + 2, 100, 19).adjusted(-2, 0, 2, 2);
    if (withOhlc)
        region += ohlcRect(view);
    // Painted and repainted alike without the gap, so no pixel of it is left behind there.
    if (!m_chart.m_crosshairGap.isEmpty())
        region -= m_chart.m_crosshairGap;
    return region;
}

QRegion ChartPainter::rulerRegion(const ChartViewport &view) const
{
    if (m_chart.m_measureStart.x() < 0 || m_chart.m_measureEnd.x() < 0)
        return QRegion();
    QRegion region(
        QRect(m_chart.m_measureStart, m_chart.m_measureEnd).normalized().adjusted(-2, -2, 2, 2));
    region += rulerBox(view, rulerText(view)).adjusted(-2, -2, 2, 2);
    return region;
}

QRegion ChartPainter::previewRegion(const ChartViewport &view) const
{
    const ChartViewport::Range range = view.visibleRange();
    if (m_layer.anchors().size() != 1 || !view.plotRect().contains(m_chart.m_mousePos) ||
        range.last < 0)
        return QRegion();
    const QPointF anchor = anchorPoint(view, range, m_layer.anchors().first());
    return QRegion(QRectF(anchor, QPointF(m_chart.m_mousePos))
                       .normalized()
                       .toAlignedRect()
                       .adjusted(-2, -2, 2, 2));
}

QRegion ChartPainter::pointerRegion(const ChartViewport &view, bool withOhlc)
{
    QRegion region = crosshairRegion(view, withOhlc);
    if (!view.plotRect().contains(m_chart.m_mousePos) && !m_chart.m_symbol.isEmpty())
        region += headerRect(view);
    region += rulerRegion(view);
    region += previewRegion(view);
    if (m_chart.m_dragLevel >= 0 && m_chart.m_dragLevel < m_chart.m_levels.size()) {
        region += levelBand(static_cast<int>(view.yForPrice(m_chart.m_dragPrice)));
        // Where it rests (a level dragged away leaves its place), and the entry a stop or
        // target is dragged out of.
        region += levelBounds(m_chart.m_dragLevel);
    }
    return region;
}

QRegion ChartPainter::priceLineRegion(const ChartViewport &view, double price) const
{
    if (!(price > 0))
        return QRegion();
    const double y = view.yForPrice(price);
    if (!(std::abs(y) < 1e6))
        return QRegion();
    const QRect plot = view.plotRect();
    const int row = static_cast<int>(y);
    QRegion region(plot.left() - 1, row - 1, plot.width() + 2, 3);
    region += QRect(plot.right() + 1, row - 9, tagWidth, tagHeight).adjusted(-2, -2, 2, 2);
    return region;
}

QRegion ChartPainter::liveRegion(const ChartViewport &view)
{
    QRegion region = priceLineRegion(view, m_chart.m_bid);
    region += priceLineRegion(view, m_chart.m_ask);
    // The header follows the forming bar while the pointer is off the plot; over it, the prices
    // of the hovered bar take its place, and change when it is the forming one or the one
    // before it. (The stale-price notice repaints the chart itself when it changes.)
    if (!view.plotRect().contains(m_chart.m_mousePos))
        region += headerRect(view);
    else if (view.indexAtX(m_chart.m_mousePos.x()) >= m_chart.m_candles.size() - 2)
        region += ohlcRect(view);
    return region;
}

QRegion ChartPainter::controlsRegion(const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    QRegion region(plot.right() - 1, plot.top() - 1, 3, plot.height() + 2);
    region += QRect(plot.left() - 1, plot.bottom() - 1, plot.width() + 2, 3);
    if (!m_chart.m_autoScroll)
        region += QRect(plot.right() - 30, plot.bottom() - 26, 24, 20).adjusted(-2, -2, 2, 2);
    const ChartViewport::Range range = view.visibleRange();
    if (m_chart.m_chartShift && range.last >= 0) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(range.last)));
        region += QRect(x - 6, plot.top() - 1, 13, 10);
    }
    return region;
}
