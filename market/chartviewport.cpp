#include "market/chartviewport.h"

#include "market/timeaxis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 dayMs = 86400000;
// Anchor times are held within this many ms of the epoch (about 140,000 years) before any
// arithmetic, so that no listed time can overflow it.
constexpr qint64 maxAnchorMs = qint64(1) << 52;
// Far beyond any pixel a drawing's anchor lands on, and small enough that a clipped segment's
// ends stay within a thousandth of a pixel.
constexpr double maxCoordinate = 1e12;

double pulledInto(double value, double low, double high)
{
    if (!(value >= low)) // not a number too
        return low;
    return value > high ? high : value;
}

} // namespace

qint64 roundHalfAway(double value)
{
    return static_cast<qint64>(std::llround(value));
}

ChartViewport::ChartViewport(QSize size, bool rsiEnabled, bool chartShift, double barSpacing,
                             double rightIndex, qsizetype count)
    : ChartViewport(size, rsiEnabled ? 1 : 0, chartShift, barSpacing, rightIndex, count)
{
}

ChartViewport::ChartViewport(QSize size, int paneCount, bool chartShift, double barSpacing,
                             double rightIndex, qsizetype count)
    : m_rsiShown(paneCount > 0), m_paneCount(std::clamp(paneCount, 0, maxPanes)),
      m_spacing(barSpacing), m_rightIndex(rightIndex), m_count(count)
{
    const int width = size.width();
    const int height = size.height();
    const int plotWidth = std::max(width - priceAxisWidth, 10);
    int paneHeight = std::clamp(height / 5, 60, 130);
    // Several panes leave the plot at least 45 % of the height.
    if (m_paneCount > 1)
        paneHeight = std::max(
            std::min(paneHeight, static_cast<int>((height - timeAxisHeight) * 0.55 / m_paneCount)),
            24);
    int plotHeight = height - timeAxisHeight;
    if (m_paneCount > 0) {
        const int top = height - timeAxisHeight - m_paneCount * paneHeight;
        for (int i = 0; i < m_paneCount; ++i)
            m_panes.at(static_cast<size_t>(i)) =
                QRect(0, top + i * paneHeight, plotWidth, paneHeight);
        m_rsi = QRect(0, top, plotWidth, m_paneCount * paneHeight);
        plotHeight -= m_paneCount * paneHeight + 1;
    }
    m_plot = QRect(0, 0, plotWidth, std::max(plotHeight, 10));
    if (chartShift)
        m_margin = std::max(static_cast<int>(plotWidth * 0.16), 24);
}

double ChartViewport::xForIndex(double index) const
{
    return (m_plot.right() - m_margin) - (m_rightIndex - index) * m_spacing;
}

qint64 ChartViewport::indexAtX(int x) const
{
    const int d = m_plot.right() - m_margin - x;
    return roundHalfAway(m_rightIndex - d / m_spacing);
}

ChartViewport::Range ChartViewport::visibleRange() const
{
    Range range;
    range.last = std::min<qint64>(roundHalfAway(m_rightIndex), m_count - 1);
    range.first = std::max<qint64>(range.last - static_cast<qint64>(m_plot.width() / m_spacing), 0);
    return range;
}

ChartViewport::PriceRange ChartViewport::priceRange(const QList<Candle> &candles, Range range,
                                                    double bid, double ask, bool autoScroll)
{
    double low = 1e300;
    double high = -1e300;
    const qsizetype first = std::max<qsizetype>(range.first, 0);
    const qsizetype last = std::min<qsizetype>(range.last, candles.size() - 1);
    for (qsizetype i = first; i <= last; ++i) {
        const Candle &candle = candles.at(i);
        low = std::min(low, candle.low);
        high = std::max(high, candle.high);
    }
    if (bid > 0 && autoScroll) {
        low = std::min(low, bid);
        high = std::max(high, ask > 0 ? ask : bid);
    }
    if (low > high) {
        low = 0;
        high = 1;
    }
    const double pad = (high - low) * 0.06 + 1e-9;
    return PriceRange{low - pad, high + pad};
}

double ChartViewport::yForPrice(double price) const
{
    return m_plot.top() + (m_prices.max - price) / (m_prices.max - m_prices.min) * m_plot.height();
}

double ChartViewport::priceAtY(double y) const
{
    return m_prices.max -
           (y - m_plot.top()) * (m_prices.max - m_prices.min) / std::max(m_plot.height(), 1);
}

QRectF ChartViewport::paintBounds() const
{
    return QRectF(m_plot).adjusted(-paintReach, -paintReach, paintReach, paintReach);
}

QPointF ChartViewport::clampedToReach(QPointF point) const
{
    const QRectF bounds = paintBounds();
    return QPointF(pulledInto(point.x(), bounds.left(), bounds.right()),
                   pulledInto(point.y(), bounds.top(), bounds.bottom()));
}

bool ChartViewport::clipToReach(QPointF *a, QPointF *b) const
{
    const QRectF bounds = paintBounds();
    const auto finite = [](QPointF point) {
        return QPointF(pulledInto(point.x(), -maxCoordinate, maxCoordinate),
                       pulledInto(point.y(), -maxCoordinate, maxCoordinate));
    };
    const QPointF p = finite(*a);
    const QPointF q = finite(*b);
    const double dx = q.x() - p.x();
    const double dy = q.y() - p.y();
    // Liang-Barsky: the segment p + t (q - p), 0 <= t <= 1, cut at each edge in turn.
    double enter = 0;
    double leave = 1;
    const auto cut = [&enter, &leave](double towards, double room) {
        if (towards == 0)
            return room >= 0; // parallel to the edge: inside or not at all
        const double t = room / towards;
        if (towards < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!cut(-dx, p.x() - bounds.left()) || !cut(dx, bounds.right() - p.x()) ||
        !cut(-dy, p.y() - bounds.top()) || !cut(dy, bounds.bottom() - p.y()))
        return false;
    *a = enter > 0 ? QPointF(p.x() + enter * dx, p.y() + enter * dy) : p;
    *b = leave < 1 ? QPointF(p.x() + leave * dx, p.y() + leave * dy) : q;
    return true;
}

double ChartViewport::clampSpacing(double spacing)
{
    return std::clamp(spacing, minBarSpacing, maxBarSpacing);
}

double ChartViewport::zoomedIn(double spacing)
{
    return clampSpacing(spacing * 1.2);
}

double ChartViewport::zoomedOut(double spacing)
{
    return clampSpacing(spacing / 1.2);
}

double ChartViewport::gridStep(double range, int plotHeight)
{
    const int intervals = std::max(plotHeight / 46, 2);
    const double raw = range / intervals;
    if (!(raw > 0) || !std::isfinite(raw))
        return 1.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag;
    if (r <= 1)
        return mag;
    if (r <= 2)
        return 2 * mag;
    if (r <= 5)
        return 5 * mag;
    return 10 * mag;
}

int ChartViewport::timeGridStep(double spacing)
{
    return std::max(static_cast<int>(90.0 / spacing), 1);
}

qint64 ChartViewport::anchorIndex(qint64 time, qsizetype last, qint64 lastTime, qint64 barMs)
{
    if (barMs <= 0)
        return last;
    const qint64 from = std::clamp(lastTime, -maxAnchorMs, maxAnchorMs);
    const qint64 to = std::clamp(time, -maxAnchorMs, maxAnchorMs);
    return last + (to - from) / barMs;
}

RulerReading measureRuler(const ChartViewport &viewport, QPoint start, QPoint end, int digits)
{
    RulerReading reading;
    reading.bars = std::abs(viewport.indexAtX(end.x()) - viewport.indexAtX(start.x()));
    const double p1 = viewport.priceAtY(start.y());
    const double p2 = viewport.priceAtY(end.y());
    reading.points = roundHalfAway(std::pow(10.0, digits) * (p2 - p1));
    reading.percent = p1 == 0 ? 0 : (p2 - p1) / p1 * 100;
    return reading;
}

QString timeLabel(qint64 time, bool longForm, qint64 barMs)
{
    // Computed from the UTC calendar directly: the axis writes a dozen labels per paint and a
    // format string parse for each shows in the paint time.
    const TimeAxis::CivilDate civil = TimeAxis::civil(time);
    const auto two = [](int value) { return QString::number(value).rightJustified(2, u'0'); };
    const QString date = two(civil.day) + u' ' + TimeAxis::monthName(civil.month);
    if (barMs >= dayMs)
        return date + u' ' + QString::number(civil.year);
    const QString clock = two(civil.minuteOfDay / 60) + u':' + two(civil.minuteOfDay % 60);
    return longForm ? date + u' ' + clock : clock;
}
