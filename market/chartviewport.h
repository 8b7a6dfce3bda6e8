#pragma once

#include "market/candle.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>

// The geometry of one chart at one moment: the plot and RSI pane rectangles, the right anchor,
// and the mappings between bar indexes, prices and pixels. Built afresh from the widget state
// for every paint and mouse event; nothing in it outlives that.
class ChartViewport final
{
public:
    static constexpr int priceAxisWidth = 68;
    static constexpr int timeAxisHeight = 22;
    static constexpr double minBarSpacing = 1.0;
    static constexpr double maxBarSpacing = 40.0;
    // How far around the plot painting can reach (pens, handles, labels beside a line): a
    // coordinate beyond it shows nothing, however far beyond.
    static constexpr double paintReach = 1000.0;

    struct Range
    {
        qsizetype first = 0;
        qsizetype last = -1;
    };
    struct PriceRange
    {
        double min = 0;
        double max = 1;
    };

    static constexpr int maxPanes = 4;

    ChartViewport(QSize size, bool rsiEnabled, bool chartShift, double barSpacing,
                  double rightIndex, qsizetype count);
    // With paneCount indicator panes (at most maxPanes) stacked under the plot, the first on
    // top. One pane is the RSI pane's geometry; more share the room, each at most that high.
    ChartViewport(QSize size, int paneCount, bool chartShift, double barSpacing, double rightIndex,
                  qsizetype count);

    QRect plotRect() const { return m_plot; }
    // All panes together (the RSI pane when it is the only one); empty without panes.
    QRect rsiRect() const { return m_rsi; }
    bool rsiShown() const { return m_rsiShown; }
    int paneCount() const { return m_paneCount; }
    QRect paneRect(int index) const { return m_panes.at(static_cast<size_t>(index)); }
    int margin() const { return m_margin; }
    // The last row above the time axis: the plot's, or the RSI pane's when it is shown, so the
    // time labels stay visible under the pane.
    int timeAxisBaseline() const { return m_rsiShown ? m_rsi.bottom() : m_plot.bottom(); }
    double barSpacing() const { return m_spacing; }
    double rightIndex() const { return m_rightIndex; }

    double xForIndex(double index) const;
    qint64 indexAtX(int x) const;
    Range visibleRange() const;

    // The fitted price range of the bars first .. last, widened to the live price while the
    // view follows the newest bar, then padded by 6 % of its height.
    static PriceRange priceRange(const QList<Candle> &candles, Range range, double bid, double ask,
                                 bool autoScroll);
    void setPriceRange(PriceRange range) { m_prices = range; }
    PriceRange prices() const { return m_prices; }
    double yForPrice(double price) const;
    double priceAtY(double y) const;

    // The plot grown by paintReach on every side. A drawing's anchors can lie any distance
    // away (a far time, a huge price); before they become integer pixels they are pulled into
    // this box, which changes nothing that shows.
    QRectF paintBounds() const;
    // The point with each coordinate pulled into paintBounds (not a number goes to the top or
    // left edge): exact for boxes and level lines, whose visible part it keeps.
    QPointF clampedToReach(QPointF point) const;
    // The part of the segment a-b inside paintBounds, in place; false when none of it is.
    // Ends already inside stay exactly as they are.
    bool clipToReach(QPointF *a, QPointF *b) const;

    static double clampSpacing(double spacing);
    static double zoomedIn(double spacing);
    static double zoomedOut(double spacing);
    // Spacing of the price grid for a price range over a plot of this height.
    static double gridStep(double range, int plotHeight);
    // Bars between two time-grid lines.
    static int timeGridStep(double spacing);
    // The bar index at which an anchor time is drawn, counted from the last visible bar. Times
    // further than about 140,000 years from the epoch count as that far, so no time overflows.
    static qint64 anchorIndex(qint64 time, qsizetype last, qint64 lastTime, qint64 barMs);

private:
    QRect m_plot;
    QRect m_rsi;
    bool m_rsiShown = false;
    int m_paneCount = 0;
    std::array<QRect, maxPanes> m_panes{};
    int m_margin = 0;
    double m_spacing = 7.0;
    double m_rightIndex = 0;
    qsizetype m_count = 0;
    PriceRange m_prices;
};

// Rounding of the chart maths: to the nearest integer, halves away from zero.
qint64 roundHalfAway(double value);

// The measuring ruler between two points of a plot.
struct RulerReading
{
    qint64 bars = 0;
    qint64 points = 0;
    double percent = 0;
};
RulerReading measureRuler(const ChartViewport &viewport, QPoint start, QPoint end, int digits);

// A bar time as the axis and the crosshair write it: intraday bars "dd MMM HH:mm" (long) or
// "HH:mm" (short), daily and longer bars "dd MMM yyyy". UTC, English month names.
QString timeLabel(qint64 time, bool longForm, qint64 barMs);
