// ChartPainter's indicator panes under the plot (RSI, MACD, stochastic, ATR), painted over the
// cached layer like the RSI pane always was, and the indicator readings of the data window.

#include "chart/chartpainter.h"

#include "chart/chartlook.h"
#include "look/palette.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Draws the indicator panes below the plot and formats the indicator values of a single bar as
// text. paintPane sends each pane to its painter, which gets the computed lines from the study
// cache, paints frame and levels first and then strokes the lines over them. MACD and ATR take
// their vertical scale from the visible bars and remember it, so that rescaledPanes can later tell
// which of them need painting again; RSI and the stochastic keep a fixed range of 0 to 100. Scales
// come from the whole visible range while lines cover only drawnBars, so a partial paint lines up
// with what is already there. The painters share scratch lists such as m_polyline and m_upRects,
// which each step clears before filling.
const QColor levelColor = Palette::rsiLevel;
const QColor macdColor = Palette::macdLine;
const QColor signalColor = Palette::macdSignal;
const QColor risingColor = Palette::macdRising;
const QColor fallingColor = Palette::macdFalling;
const QColor kColor = Palette::stochasticK;
const QColor dColor = Palette::stochasticD;
const QColor atrColor = Palette::atrLine;

// Formats with a fixed number of decimals and no exponent. A NaN or infinite value becomes a dash,
// where QString::number would print "nan" or "inf".
QString number(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("—");
}

// Reading outside the list gives NaN instead of an assertion, so a study line may be shorter than
// the candle list. Callers test with std::isfinite and treat NaN as a gap.
double at(const QList<double> &line, qsizetype index)
{
    return index >= 0 && index < line.size() ? line.at(index) : std::nan("");
}

} // namespace

void ChartPainter::paintPane(QPainter &painter, const ChartViewport &view,
                             ChartViewport::Range range, ChartStudies::Pane pane, const QRect &rect)
{
    switch (pane) {
    case ChartStudies::Pane::Rsi:
        paintRsi(painter, view, range, rect);
        return;
    case ChartStudies::Pane::Macd:
        paintMacd(painter, view, range, rect);
        return;
    case ChartStudies::Pane::Stochastic:
        paintStochastic(painter, view, range, rect);
        return;
    case ChartStudies::Pane::Atr:
        paintAtr(painter, view, range, rect);
        return;
    }
}

// Must run before the pane's levels and lines, because the background fill covers whatever is
// there. Subtracting the font's ascent puts the label's baseline 14 pixels below the pane's top,
// whatever the font size.
void ChartPainter::paintPaneFrame(QPainter &painter, const QRect &pane, const QString &label)
{
    painter.fillRect(pane, ChartLook(m_chart.m_colors).paneBackground());
    penRows(m_chart.m_colors.grid, Qt::SolidLine)
        .fill(painter, pane.left(), pane.right(), pane.top(), m_paintBounds);
    painter.setPen(m_chart.m_colors.axis);
    drawText(painter, QRect(pane.left() + 6, pane.top() + 14 - QFontMetrics(m_font).ascent(), 0, 0),
             Qt::AlignLeft, label);
}

void ChartPainter::paintPaneLevel(QPainter &painter, const QRect &pane, int y, const QString &text)
{
    // The pane's top row is left out as well, since the frame's grid line already runs there.
    if (y <= pane.top() || y > pane.bottom())
        return;
    penRows(levelColor, Qt::DotLine).fill(painter, pane.left(), pane.right(), y, m_paintBounds);
    painter.setPen(m_chart.m_colors.axis);
    drawText(painter, QRect(pane.right() + 4, y - 8, 62, 16), Qt::AlignLeft, text);
}

// Maps scale.high to the pane's top edge and lower values downwards: with a scale of 0 to 100 and
// a pane 50 pixels high, 80 lands 10 pixels below the top. The caller sets the pen beforehand, and
// the scale must have a span other than zero because it is the divisor.
void ChartPainter::paintScaledLine(QPainter &painter, const QList<double> &values,
                                   ChartViewport::Range range, const ChartViewport &view,
                                   const QRect &pane, StudyCache::Extent scale)
{
    const double span = scale.high - scale.low;
    m_polyline.clear();
    const auto flush = [&] {
        // A lone value between two gaps makes no line segment and is not drawn.
        if (m_polyline.size() > 1)
            painter.drawPolyline(m_polyline);
        m_polyline.clear();
    };
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const double value = at(values, i);
        // A missing value ends the current run, so the line shows a gap instead of joining the
        // values on both sides of it.
        if (!std::isfinite(value)) {
            flush();
            continue;
        }
        m_polyline.append(QPointF(view.xForIndex(static_cast<double>(i)),
                                  pane.top() + pane.height() * (scale.high - value) / span));
    }
    flush();
}

void ChartPainter::paintScaleLabel(QPainter &painter, const QRect &pane, StudyCache::Extent scale)
{
    // On the axis, the value at the height of the label's middle: what a line's height means.
    const QRect box(pane.right() + 4, pane.top() + 2, 62, 16);
    // The box starts 2 pixels down and is 16 high, so its centre lies 9 pixels below the pane's
    // top. In a pane 90 pixels high with a scale from 0 to 1 the label reads 0.9, not the maximum
    // of the scale.
    const double value =
        scale.high - (scale.high - scale.low) * (box.center().y() - pane.top()) / pane.height();
    painter.setPen(m_chart.m_colors.axis);
    drawText(painter, box, Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(value, 'f', m_chart.m_digits + 1));
}

// The extents take only a bar range, so the study has to be requested from m_studies for the
// current candles first, as the callers here do.
StudyCache::Extent ChartPainter::paneScale(ChartStudies::Pane pane, ChartViewport::Range range)
{
    StudyCache::Extent extent;
    if (pane == ChartStudies::Pane::Macd) {
        extent = m_studies.macdExtent(range.first, range.last);
        // Zero is kept within the scale because the histogram grows from it. Values from 0.2 to
        // 0.5 widen to 0 to 0.5, and the padding of 0.04 then gives about -0.04 to 0.54.
        extent.low = std::min(extent.low, 0.0);
        extent.high = std::max(extent.high, 0.0);
    } else if (pane == ChartStudies::Pane::Atr) {
        extent = m_studies.atrExtent(range.first, range.last);
    } else {
        return {0, 100};
    }
    // Room above and below the lines, and a range even for a flat line.
    const double pad = (extent.high - extent.low) * 0.08 + 1e-9;
    return {extent.low - pad, extent.high + pad};
}

void ChartPainter::paintMacd(QPainter &painter, const ChartViewport &view,
                             ChartViewport::Range range, const QRect &pane)
{
    const Studies::MacdParams params = m_chart.m_studies.macd;
    const Studies::Macd &lines = m_studies.macd(m_chart.m_candles, params);
    const StudyCache::Extent scale = paneScale(ChartStudies::Pane::Macd, range);
    // Remembered as the scale now on screen; rescaledPanes compares against it.
    m_macdScale = scale;
    paintPaneFrame(
        painter, pane,
        QStringLiteral("MACD(%1,%2,%3)").arg(params.fast).arg(params.slow).arg(params.signal));
    const auto y = [&](double value) {
        return static_cast<int>(pane.top() +
                                pane.height() * (scale.high - value) / (scale.high - scale.low));
    };
    const int zero = y(0);
    paintPaneLevel(painter, pane, zero, QStringLiteral("0"));
    paintScaleLabel(painter, pane, scale);
    // The histogram as bars from the zero line.
    const ChartViewport::Range drawn = drawnBars(range);
    // Bars take 60 percent of the spacing, cut to whole pixels but at least one: a spacing of 8
    // gives a width of 4.
    const int w = std::max(static_cast<int>(m_chart.m_barSpacing * 0.6), 1);
    m_upRects.clear();
    m_downRects.clear();
    for (qsizetype i = drawn.first; i <= drawn.last; ++i) {
        const double value = at(lines.histogram, i);
        if (!std::isfinite(value))
            continue;
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(i)));
        // Rectangles need their upper edge first, and y grows downwards. With zero at row 60, a
        // positive value at row 45 gives top 45 and height 15, a negative one at row 70 gives top
        // 60 and height 10.
        const int top = std::min(zero, y(value));
        const int height = std::abs(y(value) - zero);
        // The list is chosen by the sign of the value, not by comparison with the bar before.
        // Values that round onto the zero row add no rectangle.
        if (height > 0)
            (value >= 0 ? m_upRects : m_downRects).append(QRect(x - w / 2, top, w, height));
    }
    fillRects(painter, m_upRects, risingColor);
    fillRects(painter, m_downRects, fallingColor);
    // The pen has to be set after the histogram, because fillRects leaves the painter without one.
    painter.setPen(QPen(macdColor, 1.0));
    paintScaledLine(painter, lines.macd, drawn, view, pane, scale);
    painter.setPen(QPen(signalColor, 1.0));
    paintScaledLine(painter, lines.signal, drawn, view, pane, scale);
}

void ChartPainter::paintStochastic(QPainter &painter, const ChartViewport &view,
                                   ChartViewport::Range range, const QRect &pane)
{
    const Studies::StochasticParams params = m_chart.m_studies.stochastic;
    const Studies::Stochastic &lines = m_studies.stochastic(m_chart.m_candles, params);
    paintPaneFrame(painter, pane,
                   QStringLiteral("Stoch(%1,%2,%3)")
                       .arg(params.kPeriod)
                       .arg(params.dPeriod)
                       .arg(params.slowing));
    // These levels are fixed, unlike those of the RSI pane, which come from the chart's settings.
    // In a pane 100 pixels high, 80 lies 20 pixels below the top.
    for (const int level : {20, 80})
        paintPaneLevel(painter, pane,
                       static_cast<int>(pane.top() + pane.height() * (100 - level) / 100.0),
                       QString::number(level));
    const ChartViewport::Range drawn = drawnBars(range);
    painter.setPen(QPen(kColor, 1.0));
    paintScaledLine(painter, lines.k, drawn, view, pane, {0, 100});
    painter.setPen(QPen(dColor, 1.0)); // solid: the pane is painted in parts too
    paintScaledLine(painter, lines.d, drawn, view, pane, {0, 100});
}

void ChartPainter::paintAtr(QPainter &painter, const ChartViewport &view,
                            ChartViewport::Range range, const QRect &pane)
{
    const Studies::AtrParams params = m_chart.m_studies.atr;
    const Studies::Atr &lines = m_studies.atr(m_chart.m_candles, params);
    const StudyCache::Extent scale = paneScale(ChartStudies::Pane::Atr, range);
    m_atrScale = scale;
    paintPaneFrame(painter, pane, QStringLiteral("ATR(%1)").arg(params.period));
    paintScaleLabel(painter, pane, scale);
    painter.setPen(QPen(atrColor, 1.0));
    paintScaledLine(painter, lines.atr, drawnBars(range), view, pane, scale);
}

// Finds the panes whose scale for this view differs from the one last painted. There a partial
// repaint is not enough, since every bar's height changes. The stored scales are left alone here
// and change only when the pane is painted, so a pane keeps being reported until then.
QRegion ChartPainter::rescaledPanes(const ChartViewport &view)
{
    QRegion region;
    const ChartStudies::PaneList panes = m_chart.panes();
    const ChartViewport::Range range = view.visibleRange();
    // The chart's list of panes and the view's pane rectangles are matched by position, so the
    // loop stops at the shorter of the two.
    for (int i = 0; i < std::min(panes.count, view.paneCount()); ++i) {
        const ChartStudies::Pane pane = panes.panes.at(static_cast<size_t>(i));
        if (pane == ChartStudies::Pane::Macd) {
            // The result is not used: the call brings the cached study up to date before paneScale
            // reads its extent.
            m_studies.macd(m_chart.m_candles, m_chart.m_studies.macd);
            // The region reaches across the price axis to take in the scale label, and one pixel
            // beyond the pane above and below.
            if (paneScale(pane, range) != m_macdScale)
                region += view.paneRect(i).adjusted(0, -1, ChartViewport::priceAxisWidth, 1);
        } else if (pane == ChartStudies::Pane::Atr) {
            m_studies.atr(m_chart.m_candles, m_chart.m_studies.atr);
            if (paneScale(pane, range) != m_atrScale)
                region += view.paneRect(i).adjusted(0, -1, ChartViewport::priceAxisWidth, 1);
        }
    }
    return region;
}

// Returns label and text pairs in a fixed order: moving averages, bands, RSI, MACD, stochastic,
// ATR. Studies that are switched off are left out, and an index outside the candles gives an empty
// list.
QList<QPair<QString, QString>> ChartPainter::readings(qsizetype index)
{
    QList<QPair<QString, QString>> out;
    const QList<Candle> &candles = m_chart.m_candles;
    if (index < 0 || index >= candles.size())
        return out;
    const int digits = m_chart.m_digits;
    // Used for values on the price scale, the averages and bands; the finite check keeps NaN away
    // from formatPrice.
    const auto price = [digits](double value) {
        return std::isfinite(value) ? formatPrice(value, digits) : QStringLiteral("—");
    };
    for (const MovingAverage &average : std::as_const(m_chart.m_movingAverages))
        out.append({ChartWidget::maLegend(average),
                    price(at(m_indicators.ma(candles, average.type, average.period, average.price),
                             index))});
    const ChartStudies &studies = m_chart.m_studies;
    if (studies.bandsShown) {
        const Studies::Bands &bands = m_studies.bands(candles, studies.bands);
        out.append(
            {QStringLiteral("BB(%1, %2)").arg(studies.bands.period).arg(studies.bands.deviations),
             QStringLiteral("%1 / %2 / %3")
                 .arg(price(at(bands.upper, index)), price(at(bands.middle, index)),
                      price(at(bands.lower, index)))});
    }
    if (m_chart.m_rsiEnabled)
        out.append({QStringLiteral("RSI(%1)").arg(m_chart.m_rsiPeriod),
                    number(at(m_indicators.rsi(candles, m_chart.m_rsiPeriod), index), 2)});
    // MACD values are price differences and often small, so they get one decimal more than prices:
    // 6 where prices show 5. The pane's scale label uses the same precision.
    if (studies.macdShown) {
        const Studies::Macd &macd = m_studies.macd(candles, studies.macd);
        out.append({QStringLiteral("MACD(%1,%2,%3)")
                        .arg(studies.macd.fast)
                        .arg(studies.macd.slow)
                        .arg(studies.macd.signal),
                    QStringLiteral("%1 / %2 / %3")
                        .arg(number(at(macd.macd, index), digits + 1),
                             number(at(macd.signal, index), digits + 1),
                             number(at(macd.histogram, index), digits + 1))});
    }
    if (studies.stochasticShown) {
        const Studies::Stochastic &stochastic = m_studies.stochastic(candles, studies.stochastic);
        out.append({QStringLiteral("Stoch(%1,%2,%3)")
                        .arg(studies.stochastic.kPeriod)
                        .arg(studies.stochastic.dPeriod)
                        .arg(studies.stochastic.slowing),
                    QStringLiteral("%1 / %2").arg(number(at(stochastic.k, index), 2),
                                                  number(at(stochastic.d, index), 2))});
    }
    if (studies.atrShown)
        out.append({QStringLiteral("ATR(%1)").arg(studies.atr.period),
                    number(at(m_studies.atr(candles, studies.atr).atr, index), digits + 1)});
    return out;
}
