/*
 * Works out which money range a test's equity and balance need, then paints both curves with the
 * account's limits, a grid and a time axis. setCurve() stores the points and rules and asks for a
 * repaint. paintEvent() and render() both end in paintCurve(), so the widget and an exported image
 * come from the same drawing steps. paintCurve() first asks fit() for the range and for which
 * limits lie near enough to draw; the remaining ones come back as notes for the top or bottom
 * edge. After that a viewport turns point indexes and money into pixels, and the helpers above the
 * class turn the points into polylines.
 */
#include "testerview/equitycurveview.h"

#include "chart/chartwidget.h"
#include "chart/penrows.h"
#include "look/palette.h"
#include "market/chartviewport.h"
#include "market/timeaxis.h"
#include "net/records.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// A limit that spans the whole plot. paintCurve() lists only limits that fit() marked as shown, so
// their levels lie inside the price range.
struct Line
{
    double level;
    QColor color;
    QString label;
};

// The points of one pixel column and more: a long test has far more bars than the plot has
// pixels, and each column keeps its lowest and highest equity so that no dip is lost.
QPolygonF equityLine(const QList<EquityCurveView::Point> &points, const ChartViewport &view,
                     double spacing)
{
    QPolygonF line;
    // Spacing is pixels per point, so its inverse is the number of points that share a pixel. At
    // 0.3 pixels a point this is 3.33, cut to 3; at 5 pixels a point it would be 0, so 1 is the
    // floor and the loop below can advance.
    const qsizetype step = std::max<qsizetype>(static_cast<qsizetype>(1.0 / spacing), 1);
    // Two points for each group, and two more for a last, partly filled group: 10 points in steps
    // of 3 make 4 groups and 3 * 2 + 2 = 8 entries.
    line.reserve(points.size() / step * 2 + 2);
    for (qsizetype i = 0; i < points.size(); i += step) {
        const qsizetype end = std::min(i + step, points.size());
        qsizetype low = i;
        qsizetype high = i;
        for (qsizetype j = i; j < end; ++j) {
            if (points.at(j).equity < points.at(low).equity)
                low = j;
            if (points.at(j).equity > points.at(high).equity)
                high = j;
        }
        // The two extremes go in by index, not by height, so that the line never runs back to the
        // left. In a group of one point both indexes are equal and the same point is added twice,
        // which draws nothing extra.
        for (qsizetype j : {std::min(low, high), std::max(low, high)})
            line.append(QPointF(view.xForIndex(static_cast<double>(j)),
                                view.yForPrice(points.at(j).equity)));
    }
    return line;
}

// The balance as steps: it moves only when a trade closes.
QPolygonF balanceSteps(const QList<EquityCurveView::Point> &points, const ChartViewport &view)
{
    QPolygonF steps;
    double previous = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double balance = points.at(i).balance;
        const double x = view.xForIndex(static_cast<double>(i));
        // A change adds two points at the same x, the old level and then the new one, which makes
        // a vertical riser. Balances of 100, 100, 120 give (0, 100), (2, 100), (2, 120).
        if (i == 0 || balance != previous) {
            if (i > 0)
                steps.append(QPointF(x, view.yForPrice(previous)));
            steps.append(QPointF(x, view.yForPrice(balance)));
            previous = balance;
        }
    }
    // Carries the last level on to the final point; without this the line would stop at the last
    // change of balance.
    if (!points.isEmpty())
        steps.append(QPointF(view.xForIndex(static_cast<double>(points.size() - 1)),
                             view.yForPrice(previous)));
    return steps;
}

} // namespace

// Starts with the range of the curve itself, then widens it for each limit near enough to show.
// Limits further away become texts in above or below and leave the range alone, so they cannot
// flatten the curve.
EquityCurveView::Fit EquityCurveView::fit(const QList<Point> &points, const Rules &rules)
{
    Fit fit;
    // The default Fit has a range of 0 to 0 and shows nothing. The return also protects
    // constLast() below, which needs at least one point.
    if (points.isEmpty())
        return fit;
    double low = 1e300;
    double high = -1e300;
    for (const Point &point : points) {
        low = std::min({low, point.equity, point.balance});
        high = std::max({high, point.equity, point.balance});
    }
    // For a curve from 9,900 to 10,300 the height is 400 and 1 % of the last equity is 103, so the
    // reach is 800 and levels from 9,100 to 11,100 count as near. The 1 % gives a flat curve some
    // reach too.
    const double reach = 2 * std::max(high - low, 0.01 * std::abs(points.constLast().equity));
    const double reachLow = low - reach;
    const double reachHigh = high + reach;
    // Measured against the curve's own range, not fit.low and fit.high, so that including one
    // limit does not bring a further one within reach.
    const auto near = [reachLow, reachHigh](double level) {
        return level >= reachLow && level <= reachHigh;
    };
    const auto note = [&fit, low](const QString &label, double level) {
        const QString text = QStringLiteral("%1 %2").arg(label, formatMoney(level));
        // Called only for levels out of reach, so a level above the curve's lowest point must also
        // lie above its highest. low is the captured value of the curve, not the widened fit.low.
        if (level > low)
            fit.above.append(QStringLiteral("\u25b2 ") + text);
        else
            fit.below.append(QStringLiteral("\u25bc ") + text);
    };
    fit.low = low;
    fit.high = high;
    const auto include = [&fit](double level) {
        fit.low = std::min(fit.low, level);
        fit.high = std::max(fit.high, level);
    };
    if (rules.targetLevel > 0) {
        fit.targetShown = near(rules.targetLevel);
        if (fit.targetShown)
            include(rules.targetLevel);
        else
            note(tr("Profit target"), rules.targetLevel);
    }
    if (!rules.daily.isEmpty()) {
        // The days whose limit came closest to the curve decide.
        double closest = rules.daily.constFirst().level;
        // One near day is enough to set dailyShown, and only near days widen the range. If there
        // is none, the highest level of all the days is the one named in the note.
        for (const DailyLimit &day : rules.daily) {
            closest = std::max(closest, day.level);
            if (near(day.level)) {
                fit.dailyShown = true;
                include(day.level);
            }
        }
        if (!fit.dailyShown)
            note(tr("Daily loss limit"), closest);
    }
    if (rules.maxLossLevel > 0) {
        fit.maxLossShown = near(rules.maxLossLevel);
        if (fit.maxLossShown)
            include(rules.maxLossLevel);
        else
            note(tr("Maximum loss"), rules.maxLossLevel);
    }
    return fit;
}

EquityCurveView::EquityCurveView(QWidget *parent) : QWidget(parent)
{
    // Qt does not clear the background before painting with this attribute, so paintCurve() has to
    // fill the whole area itself, also when there are no points.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(ChartWidget::minimumWidth, ChartWidget::minimumHeight);
    setAccessibleName(tr("Equity and balance curve"));
}

EquityCurveView::~EquityCurveView() = default;

void EquityCurveView::setCurve(const QList<Point> &points, const Rules &rules, qint64 barMs)
{
    m_points = points;
    m_rules = rules;
    // The times as bars, for the time axis.
    m_bars.clear();
    m_bars.reserve(points.size());
    // One bar for each point, in the same order: the index in a time mark is later used as a point
    // index, so m_bars and m_points must change together.
    for (const Point &point : points)
        m_bars.append(
            Candle{point.time, point.equity, point.equity, point.equity, point.equity, 0});
    // A bar length of zero or less falls back to one minute.
    m_barMs = barMs > 0 ? barMs : 60000;
    if (points.isEmpty())
        setAccessibleDescription(QString());
    else
        setAccessibleDescription(tr("Equity from %1 to %2, balance %3")
                                     .arg(formatMoney(points.constFirst().equity),
                                          formatMoney(points.constLast().equity),
                                          formatMoney(points.constLast().balance)));
    update();
}

void EquityCurveView::clear()
{
    // Goes through setCurve() so that the bars, the accessible description and the repaint follow
    // too; the bar length is kept.
    setCurve({}, {}, m_barMs);
}

QImage EquityCurveView::render(QSize size) const
{
    // A new QImage holds undefined pixels; the background fill at the start of paintCurve() gives
    // them their first value.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paintCurve(painter, size);
    return image;
}

void EquityCurveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCurve(painter, size());
}

// Paints from back to front: grid, limits, curves, decision, notes, legend, frame. Later steps
// cover earlier ones, so moving a step changes what stays readable.
void EquityCurveView::paintCurve(QPainter &painter, QSize size) const
{
    const ChartWidget::Colors colors = ChartWidget::Colors::defaults();
    painter.fillRect(QRect(QPoint(0, 0), size), colors.bg);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(8);
    painter.setFont(font);
    if (m_points.isEmpty()) {
        painter.setPen(colors.axis);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                         tr("Run a test to see its equity"));
        return;
    }

    const qsizetype count = m_points.size();
    // At least 10 pixels, so that the spacing stays positive after the margin of 6. A plot 506
    // pixels wide with 101 points has 100 gaps of 5 pixels each; a single point counts as one gap
    // to avoid dividing by zero.
    const int plotWidth = std::max(size.width() - ChartViewport::priceAxisWidth, 10);
    // The whole test fits the plot, a few pixels in from its left edge.
    const double spacing =
        (plotWidth - 6.0) / static_cast<double>(std::max<qsizetype>(count - 1, 1));
    ChartViewport view(size, false, false, spacing, static_cast<double>(count - 1), count);
    const QRect plot = view.plotRect();

    const Fit fitted = fit(m_points, m_rules);
    const double low = fitted.low;
    const double high = fitted.high;
    // A margin of 6 % on each side: 9,000 to 11,000 gets 120 above and below. The tiny constant
    // keeps the range from being zero when the curve is flat and no limit widens it.
    const double pad = (high - low) * 0.06 + 1e-9;
    // Has to come before the first yForPrice() below, as the grid, the limits and both curves are
    // placed by this range.
    view.setPriceRange({low - pad, high + pad});
    QList<Line> lines;
    if (fitted.maxLossShown)
        lines.append({m_rules.maxLossLevel, Palette::testerMaxLoss, tr("Maximum loss")});
    if (fitted.targetShown)
        lines.append({m_rules.targetLevel, Palette::testerTarget, tr("Profit target")});

    // Grid and axes, as the chart spaces them.
    const PenRows grid(colors.grid, Qt::DotLine);
    const double step = ChartViewport::gridStep(high - low + 2 * pad, plot.height());
    painter.setPen(colors.axis);
    // Starts at the first multiple of the step inside the range: with a lower edge of 9,880 and a
    // step of 100, ceil(98.8) * 100 = 9,900.
    for (double v = std::ceil((low - pad) / step) * step; v < high + pad; v += step) {
        const int y = static_cast<int>(view.yForPrice(v));
        grid.fill(painter, plot.left(), plot.right(), y);
        painter.drawText(QRect(plot.right() + 4, y - 8, 62, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         formatMoney(v));
    }
    // The time axis as the chart spaces and words it: calendar steps, dates where days begin.
    const TimeAxis::Step timeStep = TimeAxis::chooseStep(m_barMs, spacing);
    QList<TimeAxis::Mark> marks;
    // Taken after the font is set on the painter, so that the time axis measures its labels in the
    // font they are drawn in.
    const QFontMetrics metrics = painter.fontMetrics();
    TimeAxis::marks(
        m_bars, 0, count - 1, timeStep, m_barMs, spacing,
        [&metrics](const QString &text) { return metrics.horizontalAdvance(text); }, marks);
    for (const TimeAxis::Mark &mark : std::as_const(marks)) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(mark.index)));
        // Leaving the loop here, not just skipping the mark, relies on the marks running from
        // right to left.
        if (x < plot.left())
            break;
        painter.setPen(QPen(colors.grid, 1, Qt::DotLine));
        painter.drawLine(x, plot.top(), x, plot.bottom());
        // A mark without a label still has its grid line, drawn above.
        if (mark.label.isEmpty())
            continue;
        painter.setPen(colors.axis);
        painter.drawText(QRect(x - 44, plot.bottom() + 3, 88, 18), Qt::AlignCenter, mark.label);
    }

    // The limits: each day's own, then the fixed ones across the whole test.
    const PenRows daily(Palette::testerDailyLimit, Qt::DashLine);
    for (const DailyLimit &day : m_rules.daily) {
        const int y = static_cast<int>(view.yForPrice(day.level));
        // Days too far from the curve did not widen the range, so their levels can fall outside
        // the plot and are skipped here.
        if (y >= plot.top() && y <= plot.bottom())
            daily.fill(painter, static_cast<int>(view.xForIndex(static_cast<double>(day.from))),
                       static_cast<int>(view.xForIndex(static_cast<double>(day.to))), y, plot);
    }
    if (fitted.dailyShown) {
        const int y = static_cast<int>(view.yForPrice(m_rules.daily.constLast().level));
        painter.setPen(Palette::testerDailyLimit);
        painter.drawText(QRect(plot.left() + 6, y + 2, plot.width() - 12, 13),
                         Qt::AlignRight | Qt::AlignVCenter, tr("Daily loss limit"));
    }
    // These need no such test, because fit() widened the range to hold each of them.
    for (const Line &line : std::as_const(lines)) {
        const int y = static_cast<int>(view.yForPrice(line.level));
        PenRows(line.color, Qt::DashLine).fill(painter, plot.left(), plot.right(), y);
        painter.setPen(line.color);
        painter.drawText(QRect(plot.left() + 6, y - 15, plot.width() - 12, 13),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         tr("%1  %2").arg(line.label, formatMoney(line.level)));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(Palette::testerBalance), 1));
    // Balance first, so that equity stays on top where the two coincide.
    painter.drawPolyline(balanceSteps(m_points, view));
    painter.setPen(QPen(QColor(Palette::testerEquity), 1.2));
    painter.drawPolyline(equityLine(m_points, view, spacing));

    // The moment the challenge was decided.
    if (m_rules.decidedAt >= 0 && m_rules.decidedAt < count) {
        const int x = static_cast<int>(view.xForIndex(static_cast<double>(m_rules.decidedAt)));
        painter.setPen(QPen(m_rules.decisionColor, 1, Qt::DashLine));
        painter.drawLine(x, plot.top(), x, plot.bottom());
        const int width = painter.fontMetrics().horizontalAdvance(m_rules.decision) + 4;
        // The text goes to the right of the line if it fits, otherwise to the left. With the plot
        // ending at 500 and a width of 80, a line at 400 puts it at 404, while a line at 450 puts
        // it at 366.
        const int left = x + 4 + width <= plot.right() ? x + 4 : x - 4 - width;
        const QRect box(left, plot.top() + 18, width, 14);
        painter.fillRect(box, colors.bg);
        painter.drawText(box, Qt::AlignCenter, m_rules.decision);
    }

    // The limits out of view, named at the edge they lie beyond.
    // Texts over the curve sit on the chart's background, so that the curve does not cross
    // them.
    const auto note = [&painter, &colors](const QRect &box, int flags, const QString &text) {
        // Clears only the rectangle the text really takes, 2 pixels wider on each side, so the
        // rest of the row keeps its curve.
        const QRect used =
            painter.fontMetrics().boundingRect(box, flags, text).adjusted(-2, 0, 2, 0);
        painter.fillRect(used, colors.bg);
        painter.drawText(box, flags, text);
    };
    painter.setPen(colors.axis);
    // Starts below the legend, which takes the 14 pixels from plot.top() + 2. Notes at the top
    // stack downwards, those at the bottom upwards, 14 pixels apart.
    int noteY = plot.top() + 18;
    for (const QString &text : fitted.above) {
        note(QRect(plot.left() + 6, noteY, plot.width() - 12, 13),
             Qt::AlignRight | Qt::AlignVCenter, text);
        noteY += 14;
    }
    noteY = plot.bottom() - 16;
    for (const QString &text : fitted.below) {
        note(QRect(plot.left() + 6, noteY, plot.width() - 12, 13),
             Qt::AlignRight | Qt::AlignVCenter, text);
        noteY -= 14;
    }

    // The legend and the frame.
    const int equityWidth = painter.fontMetrics().horizontalAdvance(tr("Equity"));
    // Wide enough for both words and a gap of 12 pixels, so one aligned left and the other right
    // in the same box do not touch.
    const QRect legend(plot.left() + 6, plot.top() + 2,
                       equityWidth + 12 + painter.fontMetrics().horizontalAdvance(tr("Balance")),
                       14);
    painter.fillRect(legend.adjusted(-2, 0, 2, 0), colors.bg);
    painter.setPen(Palette::testerEquity);
    painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter, tr("Equity"));
    painter.setPen(Palette::testerBalance);
    painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, tr("Balance"));
    painter.setPen(colors.grid);
    painter.drawLine(plot.right(), plot.top(), plot.right(), plot.bottom());
    painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
}
