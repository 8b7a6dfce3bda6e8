#include "orders/tickchartwidget.h"

#include "look/palette.h"
#include "net/records.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr int axisWidth = 52;
const QColor background = Palette::tickChartBackground;
const QColor gridColour = Palette::tickChartGrid;
const QColor axisTextColour = Palette::tickChartAxisText;
const QColor askColour = Palette::tickChartAsk;
const QColor bidColour = Palette::tickChartBid;

} // namespace

TickChartWidget::TickChartWidget(QWidget *parent) : QWidget(parent) {}

void TickChartWidget::appendQuote(double bid, double ask)
{
    m_bids.append(bid);
    m_asks.append(ask);
}

void TickChartWidget::dropOldest()
{
    if (!m_bids.isEmpty())
        m_bids.removeFirst();
    if (!m_asks.isEmpty())
        m_asks.removeFirst();
}

void TickChartWidget::clearSeries()
{
    m_bids.clear();
    m_asks.clear();
}

void TickChartWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    const qsizetype n = m_bids.size();
    const QRect plot(0, 6, width() - axisWidth, height() - 26);
    if (n < 2 || plot.width() <= 0 || plot.height() <= 0)
        return;

    double lo = m_bids.first();
    double hi = lo;
    for (const QList<double> *series : {&m_bids, &m_asks}) {
        for (double value : *series) {
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    }
    // The tiny extra keeps a flat series off a zero range.
    const double pad = (hi - lo) * 0.1 + 1e-9;
    lo -= pad;
    hi += pad;
    const double range = hi - lo;
    // Absurd quotes from a faulty feed can overflow the scale; draw nothing rather than garbage.
    if (!std::isfinite(range))
        return;
    const auto yOf = [&](double value) {
        return plot.top() + (hi - value) / range * plot.height();
    };
    const auto row = [&](double value) { return static_cast<int>(yOf(value)); };
    const auto priceText = [this](double value) { return formatPrice(value, m_digits); };

    QFont axisFont(QStringLiteral("Segoe UI"));
    axisFont.setPointSize(7);
    painter.setFont(axisFont);
    for (int i = 0; i < 5; ++i) {
        // The fraction first: i * range alone can overflow although range itself is finite.
        const double price = lo + range * (i * 0.25);
        const int y = row(price);
        painter.setPen(gridColour);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(axisTextColour);
        painter.drawText(QRect(plot.right() + 2, y - 7, 48, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         priceText(price));
    }

    const auto drawSeries = [&](const QList<double> &series, const QColor &colour) {
        // Both series share the bid series' x scale.
        const qsizetype points = std::min(series.size(), n);
        QPolygonF line;
        line.reserve(points);
        for (qsizetype k = 0; k < points; ++k)
            line.append(QPointF(plot.left() + plot.width() * static_cast<double>(k) / (n - 1),
                                yOf(series.at(k))));
        painter.setPen(QPen(colour, 1.1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawPolyline(line);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawSeries(m_asks, askColour);
    drawSeries(m_bids, bidColour);
    painter.restore();

    const auto drawTag = [&](double value, const QColor &colour) {
        const QRect tag(plot.right() + 1, row(value) - 8, 50, 16);
        painter.fillRect(tag, colour);
        painter.setPen(Palette::tickChartTagText);
        painter.drawText(tag, Qt::AlignCenter, priceText(value));
    };
    // The bid tag goes last so that it covers the ask tag where they overlap.
    if (!m_asks.isEmpty())
        drawTag(m_asks.last(), askColour);
    drawTag(m_bids.last(), bidColour);
}
