// ChartWidget's cached layer and its repaint regions: the paint handler copies the cached
// background, grids, volume, candles, averages, drawings and the legend and paints the moving
// elements over them; events ask for the regions their elements leave and enter.

#include "chart/chartwidget.h"

#include "look/frameclock.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

void ChartWidget::invalidateStatic()
{
    m_cacheDirty = QRegion(rect());
    repaintAll();
}

void ChartWidget::repaintRegion(const QRegion &region)
{
    const QRegion inside = region & rect();
    if (inside.isEmpty())
        return;
    m_pendingRepaint += inside;
    update(inside);
}

void ChartWidget::repaintWithFrame(const QRegion &region)
{
    const QRegion inside = region & rect();
    if (inside.isEmpty())
        return;
    m_pendingRepaint += inside;
    // What was painted meanwhile has left the pending region.
    FrameClock::of(this)->request(this, [this] { update(m_pendingRepaint); });
}

void ChartWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pendingRepaint &= rect(); // nothing is left to paint where the widget no longer reaches
    invalidateStatic();
}

void ChartWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRegion(painter, event->region());
}

double ChartWidget::maxVolume(ChartViewport::Range range) const
{
    double peak = 1.0;
    for (qsizetype i = range.first; i <= range.last; ++i)
        peak = std::max(peak, static_cast<double>(m_candles.at(i).volume));
    return peak;
}

ChartWidget::StaticKey ChartWidget::staticKey(const ChartViewport &view) const
{
    const ChartViewport::Range range = view.visibleRange();
    const ChartViewport::PriceRange prices = view.prices();
    return StaticKey{view.plotRect(),   view.rsiRect(), view.barSpacing(),
                     view.rightIndex(), view.margin(),  range.first,
                     range.last,        prices.min,     prices.max};
}

QRect ChartWidget::volumeBand(const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    const int area = static_cast<int>(plot.height() * 0.14);
    return QRect(plot.left() - 1, plot.bottom() - area - 1, plot.width() + 2, area + 3);
}

QRegion ChartWidget::volumeChanges(const ChartViewport &view, qsizetype until, double peak) const
{
    const QRect band = volumeBand(view);
    if (!(m_cacheVolume > 0) || !(peak > 0))
        return band;
    // As paintVolume computes them.
    const int area = static_cast<int>(view.plotRect().height() * 0.14);
    const int w = std::max(static_cast<int>(m_barSpacing * 0.6), 1);
    const ChartViewport::Range range = view.visibleRange();
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    for (qsizetype i = range.first; i <= range.last && i < until; ++i) {
        const double volume = m_candles.at(i).volume;
        if (static_cast<int>(volume / m_cacheVolume * area) ==
            static_cast<int>(volume / peak * area))
            continue;
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        left = std::min(left, x - w / 2 - 1);
        right = std::max(right, x - w / 2 + w + 1);
    }
    if (left > right)
        return QRegion();
    return QRect(left, band.top(), right - left + 1, band.height()) & band;
}

void ChartWidget::updateCache(const ChartViewport &view, qreal dpr)
{
    const QSize deviceSize(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
    const QRegion whole(rect());
    if (m_cache.size() != deviceSize || m_cache.devicePixelRatio() != dpr) {
        m_cache = QPixmap(deviceSize);
        m_cache.setDevicePixelRatio(dpr);
        m_cacheDirty = whole;
    }
    // A change that did not say so is painted again in the layer here, and on the screen at
    // the next paint.
    const StaticKey key = staticKey(view);
    const ChartViewport::Range range = view.visibleRange();
    const double volume = range.last >= 0 ? maxVolume(range) : 0.0;
    if (key != m_cacheKey) {
        m_cacheKey = key;
        if (m_cacheDirty != whole) {
            m_cacheDirty = whole;
            repaintAll();
        }
    } else if (volume != m_cacheVolume && !m_cacheDirty.contains(volumeBand(view))) {
        m_cacheDirty += volumeBand(view);
        repaintRegion(volumeBand(view));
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
        for (const QRect &part : m_cacheDirty) {
            painter.setClipRect(part);
            // Time labels reach 44 pixels to each side of their bar, bodies half a bar.
            const int reach = 50 + static_cast<int>(2 * m_barSpacing);
            m_drawnBars = {view.indexAtX(part.left() - reach), view.indexAtX(part.right() + reach)};
            m_paintBounds = part;
            paintBase(painter, view, range, true);
        }
        m_drawnBars = {0, std::numeric_limits<qsizetype>::max()};
        m_paintBounds = QRect();
    }
    m_cacheDirty = QRegion();
}

ChartViewport::Range ChartWidget::drawnBars(ChartViewport::Range range) const
{
    return {std::max(range.first, m_drawnBars.first), std::min(range.last, m_drawnBars.last)};
}

void ChartWidget::paintRegion(QPainter &painter, const QRegion &region)
{
    m_pendingRepaint -= region;
    const qreal dpr = painter.device()->devicePixelRatio();
    painter.save();
    // The layer is copied pixel for pixel, so a ratio that puts widget pixels between device
    // pixels is painted whole.
    if (m_candles.isEmpty() || dpr != std::round(dpr)) {
        painter.setClipRegion(region);
        paintChart(painter);
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    prepareIndicators();
    const ChartViewport view = viewport();
    updateCache(view, dpr);
    // Rectangle by rectangle, each its own clip: a plain clip lets the painter copy rows.
    for (const QRect &part : region) {
        painter.setClipRect(part);
        painter.drawPixmap(
            part, m_cache,
            QRectF(part.x() * dpr, part.y() * dpr, part.width() * dpr, part.height() * dpr));
    }
    paintOverlay(painter, view, view.visibleRange(), &region);
    painter.restore();
}

QRect ChartWidget::headerRect(const ChartViewport &view) const
{
    const QFontMetrics metrics(m_font);
    const int baseline = view.plotRect().top() + 13;
    return QRect(0, baseline - metrics.ascent() - 2, width(),
                 metrics.ascent() + metrics.descent() + 4);
}

QRect ChartWidget::staleNoticeRect(const ChartViewport &view) const
{
    // A row of its own under the header, and under the averages' legend when there is one,
    // right of the one-click panel: it never covers the header, the hovered bar's prices or
    // the legend.
    const QFontMetrics metrics(m_font);
    const int rows = m_movingAverages.isEmpty() ? 1 : 2;
    const int baseline = view.plotRect().top() + 13 + 15 * rows;
    const int left = std::max(view.plotRect().left() + 6, m_legendLeft);
    return QRect(left, baseline - metrics.ascent() - 2, width() - left,
                 metrics.ascent() + metrics.descent() + 4);
}

QRect ChartWidget::levelBand(int y) const
{
    // The line at y, the label in the 13 rows above it, the tag of a dragged level around it.
    const QFontMetrics metrics(m_font);
    const int top = y - 12 - metrics.height() / 2;
    return QRect(0, top, width(), y + 11 - top);
}

QString ChartWidget::rulerText(const ChartViewport &view) const
{
    const RulerReading reading = measureRuler(view, m_measureStart, m_measureEnd, m_digits);
    return tr("%1 bars,  %2 points  (%3%)")
        .arg(reading.bars)
        .arg(reading.points)
        .arg(QString::number(reading.percent, 'f', 2));
}

QRect ChartWidget::rulerBox(const ChartViewport &view, const QString &text) const
{
    const QRect plot = view.plotRect();
    const QFontMetrics metrics(m_font);
    const int w = metrics.horizontalAdvance(text) + 10;
    int x = m_measureEnd.x() + 8;
    int y = m_measureEnd.y() - 22;
    if (x + w > plot.right())
        x = m_measureEnd.x() - w - 8;
    if (y < plot.top())
        y = m_measureEnd.y() + 8;
    return QRect(x, y, w, 18);
}

QRect ChartWidget::ohlcRect(const ChartViewport &view)
{
    // The hovered bar's prices, left-aligned in a box 16 rows high under the plot's top, as
    // far as their laid-out text reaches (it is laid out for the paint in any case).
    const QFontMetrics metrics(m_font);
    const QRect plot = view.plotRect();
    int right = width();
    const qint64 index = view.indexAtX(m_mousePos.x());
    if (plot.contains(m_mousePos) && index >= 0 && index < m_candles.size()) {
        const double text = ohlcText(m_candles.at(index)).size().width();
        right = std::min(right, plot.left() + 6 + static_cast<int>(std::ceil(text)) + 4);
    }
    return QRect(0, plot.top(), right, std::max(24, metrics.height() + 12));
}

// One pixel around every line and two around boxes and texts, so that the device pixels of a
// line stay inside at any ratio.

QRegion ChartWidget::crosshairRegion(const ChartViewport &view)
{
    const QRect plot = view.plotRect();
    if (!plot.contains(m_mousePos))
        return QRegion();
    const int mx = m_mousePos.x();
    const int my = m_mousePos.y();
    QRegion region(plot.left() - 1, my - 1, plot.width() + 2, 3);
    region += QRect(mx - 1, plot.top() - 1, 3, plot.height() + 2);
    region += QRect(plot.right() + 1, my - 9, tagWidth, tagHeight).adjusted(-2, -2, 2, 2);
    region += QRect(mx - 50, view.timeAxisBaseline() + 2, 100, 19).adjusted(-2, 0, 2, 2);
    region += ohlcRect(view);
    return region;
}

QRegion ChartWidget::rulerRegion(const ChartViewport &view) const
{
    if (m_measureStart.x() < 0 || m_measureEnd.x() < 0)
        return QRegion();
    QRegion region(QRect(m_measureStart, m_measureEnd).normalized().adjusted(-2, -2, 2, 2));
    region += rulerBox(view, rulerText(view)).adjusted(-2, -2, 2, 2);
    return region;
}

QRegion ChartWidget::previewRegion(const ChartViewport &view) const
{
    const ChartViewport::Range range = view.visibleRange();
    if (m_pendingPoints.size() != 1 || !view.plotRect().contains(m_mousePos) || range.last < 0)
        return QRegion();
    const QPointF anchor = anchorPoint(view, range, m_pendingPoints.first());
    return QRegion(
        QRectF(anchor, QPointF(m_mousePos)).normalized().toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRegion ChartWidget::pointerRegion(const ChartViewport &view)
{
    QRegion region = crosshairRegion(view);
    if (!view.plotRect().contains(m_mousePos) && !m_symbol.isEmpty())
        region += headerRect(view);
    region += rulerRegion(view);
    region += previewRegion(view);
    if (m_dragLevel >= 0 && m_dragLevel < m_levels.size())
        region += levelBand(static_cast<int>(view.yForPrice(m_dragPrice)));
    return region;
}

QRegion ChartWidget::priceLineRegion(const ChartViewport &view, double price) const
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

QRegion ChartWidget::liveRegion(const ChartViewport &view)
{
    QRegion region = priceLineRegion(view, m_bid);
    region += priceLineRegion(view, m_ask);
    // The header follows the forming bar while the pointer is off the plot; over it, the prices
    // of the hovered bar take its place, and change when it is the forming one or the one
    // before it. (The stale-price notice repaints the chart itself when it changes.)
    if (!view.plotRect().contains(m_mousePos))
        region += headerRect(view);
    else if (view.indexAtX(m_mousePos.x()) >= m_candles.size() - 2)
        region += ohlcRect(view);
    return region;
}

QRegion ChartWidget::controlsRegion(const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    QRegion region(plot.right() - 1, plot.top() - 1, 3, plot.height() + 2);
    region += QRect(plot.left() - 1, plot.bottom() - 1, plot.width() + 2, 3);
    if (!m_autoScroll)
        region += QRect(plot.right() - 30, plot.bottom() - 26, 24, 20).adjusted(-2, -2, 2, 2);
    const ChartViewport::Range range = view.visibleRange();
    if (m_chartShift && range.last >= 0) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(range.last)));
        region += QRect(x - 6, plot.top() - 1, 13, 10);
    }
    return region;
}
