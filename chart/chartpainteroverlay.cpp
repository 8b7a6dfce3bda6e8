// ChartPainter's elements over the cached layer, in paint order, later ones covering earlier
// ones: the header, trade levels, live prices, crosshair, ruler, placement preview, RSI pane and
// the controls.

#include "chart/chartpainter.h"

#include "chart/chartlook.h"

#include "look/palette.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QColor askColor = Palette::chartAsk;
const QColor bidColor = Palette::chartBid;
const QColor crosshairColor = Palette::chartCrosshair;
const QColor tagColor = Palette::chartTag;
// The same amber as every other "no longer live" sign of the terminal.
const QColor staleColor = Palette::warning;
const QColor stalePriceColor = Palette::muted;
const QColor rulerColor = Palette::chartRuler;
const QColor shiftMarkerColor = Palette::chartShiftMarker;

// Inclusive integer convention of the toolkit: the outline of a filled box sits on its last
// row and column, so it is drawn one pixel smaller on the right and bottom.
QRect outline(const QRect &box)
{
    return box.adjusted(0, 0, -1, -1);
}

} // namespace

void ChartPainter::paintOverlay(QPainter &painter, const ChartViewport &view,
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
    if (!m_chart.staleNotice().isEmpty() && clipTo(staleNoticeRect(view)))
        paintStaleNotice(painter, view);
    paintLevels(painter, view, region);
    // Prices that are not live are not to be traded on: their lines and tags are dimmed.
    const bool live = m_chart.m_pricesLive;
    eachRect(priceLineRegion(view, m_chart.m_ask), [&] {
        paintPriceTag(painter, view, m_chart.m_ask, live ? askColor : stalePriceColor, false);
    });
    eachRect(priceLineRegion(view, m_chart.m_bid), [&] {
        paintPriceTag(painter, view, m_chart.m_bid, live ? bidColor : stalePriceColor, true);
    });
    const QRegion crosshair = crosshairRegion(view, true);
    if (region == nullptr && !m_chart.m_crosshairGap.isEmpty() && !crosshair.isEmpty()) {
        // A whole paint leaves the gap out as well, or a later move would leave a line there.
        painter.save();
        painter.setClipRegion(crosshair, Qt::IntersectClip);
        paintCrosshair(painter, view, nullptr);
        painter.restore();
    } else if (clipTo(crosshair)) {
        paintCrosshair(painter, view, region);
    }
    if (clipTo(rulerRegion(view)))
        paintRuler(painter, view);
    if (clipTo(previewRegion(view)))
        paintPreview(painter, view, range);
    const ChartStudies::PaneList panes = m_chart.panes();
    for (int i = 0; i < std::min(panes.count, view.paneCount()); ++i) {
        const QRect pane = view.paneRect(i);
        const QRect band(0, pane.top() - 1, m_chart.width(), pane.height() + 2);
        // Part by part, each with only the lines' segments that reach it.
        eachRect(band, [&] {
            if (region != nullptr)
                m_drawnBars = {view.indexAtX(m_paintBounds.left()) - 2,
                               view.indexAtX(m_paintBounds.right()) + 2};
            paintPane(painter, view, range, panes.panes.at(static_cast<size_t>(i)), pane);
        });
        m_drawnBars = {0, std::numeric_limits<qsizetype>::max()};
    }
    eachRect(controlsRegion(view), [&] { paintControls(painter, view, range); });
    m_paintBounds = QRect();
}

void ChartPainter::paintHeader(QPainter &painter, const ChartViewport &view) const
{
    const QRect plot = view.plotRect();
    if (m_chart.m_symbol.isEmpty())
        return;
    const int x = plot.left() + 6;
    if (!plot.contains(m_chart.m_mousePos)) {
        const Candle &newest = m_chart.m_candles.last();
        const QString header =
            ChartWidget::tr("%1,%2: %3   O: %4  H: %5  L: %6  C: %7")
                .arg(m_chart.m_symbol, m_chart.m_timeframeLabel, m_chart.m_description,
                     formatPrice(newest.open, m_chart.m_digits),
                     formatPrice(newest.high, m_chart.m_digits),
                     formatPrice(newest.low, m_chart.m_digits),
                     formatPrice(newest.close, m_chart.m_digits));
        painter.setPen(ChartLook(m_chart.m_colors).header());
        painter.drawText(QPoint(x, plot.top() + 13), header);
    }
}

void ChartPainter::paintStaleNotice(QPainter &painter, const ChartViewport &view) const
{
    // Shown whatever the pointer does over the plot: a frozen chart must not pass for a quiet
    // market.
    const QRect box = staleNoticeRect(view);
    const QFontMetrics metrics(painter.font());
    painter.setPen(staleColor);
    painter.drawText(QPoint(box.left(), box.top() + 2 + metrics.ascent()), m_chart.staleNotice());
}

void ChartPainter::paintPriceTag(QPainter &painter, const ChartViewport &view, double price,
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
        painter.setPen(Palette::chartBidTagText);
    } else {
        painter.fillRect(tag, color.darker(280));
        painter.setPen(color);
        painter.drawRect(outline(tag));
        painter.setPen(Palette::chartTagText);
    }
    painter.setFont(isBid ? m_boldFont : m_font);
    drawPrepared(painter, tag, Qt::AlignCenter, priceText(price, isBid ? boldPrice : -1));
    painter.setFont(m_font);
}

void ChartPainter::paintCrosshair(QPainter &painter, const ChartViewport &view,
                                  const QRegion *region)
{
    const QRect plot = view.plotRect();
    if (!plot.contains(m_chart.m_mousePos))
        return;
    // Its parts never overlap but for the text over the lines; over a region, the parts that
    // cannot reach it are left out.
    const auto meets = [region](const QRect &bounds) {
        return region == nullptr || region->intersects(bounds);
    };
    const int mx = m_chart.m_mousePos.x();
    const int my = m_chart.m_mousePos.y();
    if (meets(QRect(plot.left() - 1, my - 1, plot.width() + 2, 3)))
        penRows(crosshairColor, Qt::DashLine)
            .fill(painter, plot.left(), plot.right(), my, m_paintBounds);
    painter.setPen(QPen(crosshairColor, 1, Qt::DashLine));
    if (meets(QRect(mx - 1, plot.top() - 1, 3, plot.height() + 2)))
        painter.drawLine(mx, plot.top(), mx, plot.bottom());

    const QRect priceTag(plot.right() + 1, my - 9, tagWidth, tagHeight);
    painter.setPen(Palette::chartTagText);
    if (meets(priceTag.adjusted(-2, -2, 2, 2))) {
        painter.fillRect(priceTag, tagColor);
        drawPrepared(painter, priceTag, Qt::AlignCenter, priceText(view.priceAtY(my), -1));
    }

    const qint64 index = view.indexAtX(mx);
    if (index < 0 || index >= m_chart.m_candles.size())
        return;
    const Candle &c = m_chart.m_candles.at(index);
    const QRect timeTag(mx - 50, view.timeAxisBaseline() + 2, 100, 19);
    if (meets(timeTag.adjusted(-2, 0, 2, 2))) {
        painter.fillRect(timeTag, tagColor);
        drawText(painter, timeTag, Qt::AlignCenter, timeLabel(c.time, true, m_chart.m_barMs));
    }
    if (meets(ohlcRect(view))) {
        painter.setPen(m_chart.m_colors.axis);
        drawPrepared(painter, QRect(plot.left() + 6, plot.top() + 4, plot.width() - 12, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, ohlcText(c));
    }
}

const QStaticText &ChartPainter::ohlcText(const Candle &candle)
{
    // Laid out once per bar and its prices: a tick or a move within the bar, or back over it,
    // reuses it.
    const OhlcKey key{{candle.open, candle.high, candle.low, candle.close}};
    auto found = m_ohlcTexts.find(key);
    if (found == m_ohlcTexts.end()) {
        if (m_ohlcTexts.size() > 512)
            m_ohlcTexts.clear();
        found = m_ohlcTexts.insert(
            key, prepareText(ChartWidget::tr("O: %1   H: %2   L: %3   C: %4")
                                 .arg(formatPrice(candle.open, m_chart.m_digits),
                                      formatPrice(candle.high, m_chart.m_digits),
                                      formatPrice(candle.low, m_chart.m_digits),
                                      formatPrice(candle.close, m_chart.m_digits)),
                             m_font));
    }
    return *found;
}

void ChartPainter::paintRuler(QPainter &painter, const ChartViewport &view) const
{
    if (m_chart.m_measureStart.x() < 0 || m_chart.m_measureEnd.x() < 0)
        return;
    painter.setPen(QPen(rulerColor, 1, Qt::DashLine));
    painter.drawLine(m_chart.m_measureStart, m_chart.m_measureEnd);
    const QString text = rulerText(view);
    const QRect box = rulerBox(view, text);
    painter.fillRect(box, Palette::chartRulerBox);
    painter.setPen(rulerColor);
    painter.drawRect(outline(box));
    painter.drawText(box, Qt::AlignCenter, text);
}

void ChartPainter::paintPreview(QPainter &painter, const ChartViewport &view,
                                ChartViewport::Range range) const
{
    if (m_layer.anchors().size() != 1 || !view.plotRect().contains(m_chart.m_mousePos) ||
        range.last < 0)
        return;
    const QPointF anchor = anchorPoint(view, range, m_layer.anchors().first());
    painter.setPen(QPen(ChartLook(m_chart.m_colors).placementPreview(), 1, Qt::DashLine));
    const DrawingTool tool = m_layer.tool();
    if (tool == DrawingTool::Rectangle || tool == DrawingTool::Fibonacci)
        painter.drawRect(QRectF(anchor, QPointF(m_chart.m_mousePos)).normalized());
    else
        painter.drawLine(anchor, QPointF(m_chart.m_mousePos));
}

void ChartPainter::paintControls(QPainter &painter, const ChartViewport &view,
                                 ChartViewport::Range range) const
{
    const QRect plot = view.plotRect();
    if (!m_chart.m_autoScroll) {
        const QRect button(plot.right() - 30, plot.bottom() - 26, 24, 20);
        painter.fillRect(button, tagColor);
        painter.setPen(m_chart.m_colors.axis);
        painter.drawRect(outline(button));
        painter.drawText(button, Qt::AlignCenter, QStringLiteral("\u00bb"));
    }
    if (m_chart.m_chartShift && range.last >= 0) {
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
    painter.fillRect(QRect(plot.right(), plot.top(), 1, plot.height()), m_chart.m_colors.grid);
    penRows(m_chart.m_colors.grid, Qt::SolidLine)
        .fill(painter, plot.left(), plot.right(), plot.bottom(), m_paintBounds);
}
