// ChartWidget's painting as a whole: the whole paint, a region over the cached layer, the
// cached layer's base, and the prepared texts and line patterns every element draws with.

#include "chart/chartpainter.h"

#include "net/records.h"

#include <QPainter>

#include <cmath>

ChartPainter::ChartPainter(ChartWidget &chart)
    : m_chart(chart), m_layer(*chart.m_drawingLayer), m_font(QStringLiteral("Segoe UI"))
{
    m_font.setPointSize(8);
    m_boldFont = m_font;
    m_boldFont.setWeight(QFont::Bold);
    m_smallFont = m_font;
    m_smallFont.setPointSize(7);
}

void ChartPainter::averagesChanged()
{
    m_legend.clear();
    // Drop the lines no longer shown; the kept ones are recomputed once on the next paint.
    m_indicators.clear();
}

void ChartPainter::digitsChanged()
{
    m_priceTexts.clear();
    m_drawingLabels.clear();
}

void ChartPainter::prepareIndicators()
{
    for (const MovingAverage &average : std::as_const(m_chart.m_movingAverages))
        m_indicators.ma(m_chart.m_candles, average.type, average.period, average.price);
    if (m_chart.m_rsiEnabled)
        m_indicators.rsi(m_chart.m_candles, m_chart.m_rsiPeriod);
    const ChartStudies &studies = m_chart.m_studies;
    if (studies.bandsShown)
        m_studies.bands(m_chart.m_candles, studies.bands);
    if (studies.macdShown)
        m_studies.macd(m_chart.m_candles, studies.macd);
    if (studies.stochasticShown)
        m_studies.stochastic(m_chart.m_candles, studies.stochastic);
    if (studies.atrShown)
        m_studies.atr(m_chart.m_candles, studies.atr);
}

void ChartPainter::paintChart(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_chart.m_candles.isEmpty()) {
        painter.fillRect(QRect(0, 0, m_chart.width(), m_chart.height()), m_chart.m_colors.bg);
        painter.setPen(m_chart.m_colors.axis);
        painter.drawText(QRect(0, 0, m_chart.width(), m_chart.height()), Qt::AlignCenter,
                         ChartWidget::tr("Waiting for data..."));
        return;
    }

    prepareIndicators();
    const ChartViewport view = m_chart.viewport();
    const ChartViewport::Range range = view.visibleRange();
    paintBase(painter, view, range, false);
    paintOverlay(painter, view, range, nullptr);
}

void ChartPainter::paintRegion(QPainter &painter, const QRegion &region)
{
    const qreal dpr = painter.device()->devicePixelRatio();
    painter.save();
    // The layer is copied pixel for pixel, so a ratio that puts widget pixels between device
    // pixels is painted whole.
    if (m_chart.m_candles.isEmpty() || dpr != std::round(dpr)) {
        painter.setClipRegion(region);
        paintChart(painter);
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    prepareIndicators();
    const ChartViewport view = m_chart.viewport();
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

void ChartPainter::paintBase(QPainter &painter, const ChartViewport &view,
                             ChartViewport::Range range, bool wholeBackground)
{
    const QRect whole(0, 0, m_chart.width(), m_chart.height());
    if (view.paneCount() > 0 && !wholeBackground) {
        // The panes are filled opaquely last, so the background around it is enough: filling
        // the whole surface is the single largest cost of a paint.
        const QRect pane = view.rsiRect();
        painter.fillRect(QRect(0, 0, whole.width(), pane.top()), m_chart.m_colors.bg);
        painter.fillRect(
            QRect(pane.right() + 1, pane.top(), whole.width() - pane.right() - 1, pane.height()),
            m_chart.m_colors.bg);
        painter.fillRect(
            QRect(0, pane.bottom() + 1, whole.width(), whole.height() - pane.bottom() - 1),
            m_chart.m_colors.bg);
    } else {
        painter.fillRect(whole, m_chart.m_colors.bg);
    }
    painter.setFont(m_font);

    paintPriceGrid(painter, view);
    paintTimeGrid(painter, view, range);
    paintVolume(painter, view, range);
    paintSeries(painter, view, drawnBars(range));
    paintMovingAverages(painter, view, drawnBars(range));
    paintBands(painter, view, drawnBars(range));
    paintDrawings(painter, view, range);
    // The legend changes only with the lines, so it is kept with them rather than painted
    // again wherever the crosshair or a tick's column crosses it.
    painter.setFont(m_font);
    paintLegend(painter, view);
}

void ChartPainter::drawText(QPainter &painter, const QRect &rect, int flags, const QString &text)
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

QStaticText ChartPainter::prepareText(const QString &text, const QFont &font)
{
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.prepare(QTransform(), font);
    return prepared;
}

const QStaticText &ChartPainter::priceText(double price, int ratio)
{
    // Keyed by the number itself: the text is made only the first time a price is shown.
    const PriceTextKey key{price, ratio};
    auto found = m_priceTexts.find(key);
    if (found == m_priceTexts.end()) {
        if (m_priceTexts.size() > 2048)
            m_priceTexts.clear();
        const QString text =
            ratio < 0
                ? formatPrice(price, m_chart.m_digits)
                : QStringLiteral("%1  %2").arg(
                      QString::number(ChartDrawingLayer::fibonacciRatios.at(ratio) * 100, 'f', 1),
                      formatPrice(price, m_chart.m_digits));
        const QFont &font = ratio == boldPrice ? m_boldFont : ratio < 0 ? m_font : m_smallFont;
        found = m_priceTexts.insert(key, prepareText(text, font));
    }
    return *found;
}

const PenRows &ChartPainter::penRows(const QColor &color, Qt::PenStyle style) const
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

void ChartPainter::drawPrepared(QPainter &painter, const QRect &rect, int flags,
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
