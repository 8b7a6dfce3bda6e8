#pragma once

#include "chart/chartdrawinglayer.h"
#include "chart/chartwidget.h"
#include "chart/penrows.h"
#include "market/candle.h"
#include "market/chartviewport.h"
#include "market/drawingpoint.h"
#include "market/indicatorcache.h"
#include "market/studycache.h"
#include "market/timeaxis.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLine>
#include <QList>
#include <QPixmap>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QStaticText>
#include <QString>

#include <array>
#include <limits>

class QPainter;

// How a ChartWidget paints, and what it keeps to paint fast: the cached layer with the view it
// was painted for, the indicator lines, prepared texts and the scratch buffers every paint
// reuses (so that a paint allocates nothing in the steady state), and the regions each element
// painted over the cached layer can reach.
//
// The cached layer holds what changes only with the data, the view, the size, the colours or
// the drawings (background, grids, axes, volume, candles, averages, drawings, the averages'
// legend); the header, trade levels, live prices, crosshair, ruler, placement preview, RSI pane
// and controls are painted over it. No antialiasing and no clipping within an element;
// elements stay inside the plot through range checks only.
class ChartPainter
{
public:
    // The price tags on the axis: live prices, the crosshair, a dragged level.
    static constexpr int tagWidth = 66;
    static constexpr int tagHeight = 18;

    // The view a cached layer is painted for: another one paints it again whole.
    struct LayerKey
    {
        QRect plot;
        QRect rsi;
        double spacing = 0;
        double rightIndex = 0;
        int margin = 0;
        qsizetype first = 0;
        qsizetype last = -1;
        double priceMin = 0;
        double priceMax = 0;
        bool operator==(const LayerKey &) const = default;
    };

    explicit ChartPainter(ChartWidget &chart);

    // What the chart's changes make stale here.
    void seriesChangedFrom(qsizetype index)
    {
        m_indicators.invalidateFrom(index);
        m_studies.invalidateFrom(index);
        if (index < m_timeMarksKey.last) // more than the forming bar: times may have changed
            m_timeMarksKey = {};
    }
    void averagesChanged();
    void legendMoved() { m_legend.clear(); }
    void digitsChanged();
    // Parts of the cached layer to paint again before it is used.
    void invalidate(const QRegion &region) { m_cacheDirty = region; }

    void prepareIndicators();
    // The legend entry at a point (ChartWidget::legendAt).
    int legendAt(QPoint point) const;
    // Every indicator's values at a bar, for the data window (chartpainterpanes.cpp).
    QList<QPair<QString, QString>> readings(qsizetype index);
    void paintChart(QPainter &painter);
    void paintRegion(QPainter &painter, const QRegion &region);

    // The cached layer and the regions to repaint (chartpaintercache.cpp).
    LayerKey layerKey(const ChartViewport &view) const;
    // After a tick that kept the view: marks the forming bar's column (from the bar before it,
    // at lastBefore then) and the volume bars a new peak rescaled stale in the cached layer,
    // and returns that region.
    QRegion tickChanges(const ChartViewport &view, qsizetype lastBefore);
    // Where each element painted over the cached layer can paint now. The regions to repaint
    // are made of them, and each element is clipped to its own when a region is painted.
    // All that follows the pointer; without the hovered bar's prices when `withOhlc` is false
    // (a move within the same bar leaves them as they are).
    QRegion pointerRegion(const ChartViewport &view, bool withOhlc = true);
    QRegion liveRegion(const ChartViewport &view); // live prices, tags and the header

private:
    using Drawing = ChartWidget::Drawing;

    struct Label
    {
        QRect rect;
        QString text;
    };
    // The labels of the drawings (a horizontal line's price, a Fibonacci drawing's levels), by
    // drawing and level, with the price each was made for.
    struct DrawingLabel
    {
        bool made = false;
        double price = 0;
        int level = -1; // the Fibonacci level, -1 for a horizontal line's price
        QStaticText text;
        QSize size; // of the laid-out text, rounded up
    };
    struct LegendEntry
    {
        int x = 0;
        QStaticText text;
        int width = 0;
    };
    struct PriceTextKey
    {
        double price = 0;
        int ratio = -1;
        bool operator==(const PriceTextKey &) const = default;
        friend size_t qHash(const PriceTextKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.price, key.ratio);
        }
    };

    struct OhlcKey
    {
        std::array<double, 4> prices{};
        bool operator==(const OhlcKey &) const = default;
        friend size_t qHash(const OhlcKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.prices[0], key.prices[1], key.prices[2], key.prices[3]);
        }
    };

    // chartpaintercache.cpp
    double maxVolume(ChartViewport::Range range) const;
    // The rows of the volume bars, rescaled together when the tallest bar in view changes.
    QRect volumeBand(const ChartViewport &view) const;
    // The part of the volume band holding the bars in view before the bar at index `until`
    // that are not as tall in pixels scaled to this peak as in the cached layer.
    QRegion volumeChanges(const ChartViewport &view, qsizetype until, double peak) const;
    QRegion crosshairRegion(const ChartViewport &view, bool withOhlc);
    QRegion rulerRegion(const ChartViewport &view) const;
    QRegion previewRegion(const ChartViewport &view) const;
    QRegion priceLineRegion(const ChartViewport &view, double price) const;
    QRegion controlsRegion(const ChartViewport &view) const;
    QRect headerRect(const ChartViewport &view) const;
    QRect staleNoticeRect(const ChartViewport &view) const;
    QRect ohlcRect(const ChartViewport &view);
    // The rows a trade level drawn at y paints: its line, label and dragged tag.
    QRect levelBand(int y) const;
    // Where the level at an index paints in the last layout: its band, its label and its tag
    // where stacking moved them; null when it is out of view.
    QRect levelBounds(qsizetype index) const;
    QRect rulerBox(const ChartViewport &view, const QString &text) const;
    QString rulerText(const ChartViewport &view) const;
    void updateCache(const ChartViewport &view, qreal dpr);
    // The bars of a range that the cached layer's paint draws: those whose candle, volume,
    // average segments or time label can reach the part being painted.
    ChartViewport::Range drawnBars(ChartViewport::Range range) const;

    // chartpainter.cpp: the layers, and the texts every element lays out.
    void paintBase(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                   bool wholeBackground);
    void paintOverlay(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                      const QRegion *region);
    // A label aligned in a box as QPainter::drawText would place it, from a prepared layout.
    void drawText(QPainter &painter, const QRect &rect, int flags, const QString &text);
    void drawPrepared(QPainter &painter, const QRect &rect, int flags,
                      const QStaticText &prepared) const;
    static QStaticText prepareText(const QString &text, const QFont &font);
    // A price to `digits` decimals in the default font (ratio -1) or the bold one (boldPrice),
    // or a Fibonacci level's label "%1  %2" in the small font (ratio: the index of the level),
    // laid out once.
    static constexpr int boldPrice = -2;
    const QStaticText &priceText(double price, int ratio);
    const PenRows &penRows(const QColor &color, Qt::PenStyle style) const;

    // chartpainterseries.cpp: the cached layer's steps, in paint order.
    void paintPriceGrid(QPainter &painter, const ChartViewport &view);
    void paintTimeGrid(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintVolume(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintSeries(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintMovingAverages(QPainter &painter, const ChartViewport &view,
                             ChartViewport::Range range);
    void paintLegend(QPainter &painter, const ChartViewport &view);
    void paintRsi(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                  const QRect &pane);
    void paintBands(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);

    // chartpainterpanes.cpp: the indicator panes under the plot, painted over the cached layer.
    void paintPane(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                   ChartStudies::Pane pane, const QRect &rect);
    void paintMacd(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                   const QRect &pane);
    void paintStochastic(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                         const QRect &pane);
    void paintAtr(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                  const QRect &pane);
    // The frame of a pane: its background, the line along its top and its label.
    void paintPaneFrame(QPainter &painter, const QRect &pane, const QString &label);
    // A level across a pane with its number on the axis, as the RSI's 30 and 70.
    void paintPaneLevel(QPainter &painter, const QRect &pane, int y, const QString &text);
    void paintScaleLabel(QPainter &painter, const QRect &pane, StudyCache::Extent scale);
    void paintScaledLine(QPainter &painter, const QList<double> &values, ChartViewport::Range range,
                         const ChartViewport &view, const QRect &pane, StudyCache::Extent scale);
    // The value range a pane's lines are scaled to, padded; the MACD's includes zero.
    StudyCache::Extent paneScale(ChartStudies::Pane pane, ChartViewport::Range range);
    // The panes whose scale a tick changed, to paint again whole.
    QRegion rescaledPanes(const ChartViewport &view);
    void paintLine(QPainter &painter, const QList<double> &values, ChartViewport::Range range,
                   const ChartViewport &view, double paneTop, double paneHeight, bool rsi);
    static void fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color);

    // chartpainterdrawings.cpp
    void paintDrawings(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    const DrawingLabel &drawingLabel(qsizetype drawing, int level, double price);
    QPointF anchorPoint(const ChartViewport &view, ChartViewport::Range range,
                        const DrawingPoint &point) const
    {
        return ChartDrawingLayer::anchorPoint(view, range, m_chart.m_candles, m_chart.m_barMs,
                                              point);
    }

    // chartpainteroverlay.cpp: painted over the cached layer, in paint order.
    void paintHeader(QPainter &painter, const ChartViewport &view) const;
    void paintStaleNotice(QPainter &painter, const ChartViewport &view) const;
    // chartpainterlevels.cpp: the trade levels with their labels, notes and axis tags, labels
    // and tags that would overlap stacked, and a stop or target being dragged out of an entry.
    void paintLevels(QPainter &painter, const ChartViewport &view, const QRegion *region);
    void layOutLevels(const ChartViewport &view);
    void paintLevelTag(QPainter &painter, const QRect &tag, const QColor &color, double price,
                       bool dragged);
    void paintPriceTag(QPainter &painter, const ChartViewport &view, double price,
                       const QColor &color, bool isBid);
    void paintCrosshair(QPainter &painter, const ChartViewport &view, const QRegion *region);
    // The hovered bar's "O: H: L: C:" line, laid out.
    const QStaticText &ohlcText(const Candle &candle);
    void paintRuler(QPainter &painter, const ChartViewport &view) const;
    void paintPreview(QPainter &painter, const ChartViewport &view,
                      ChartViewport::Range range) const;
    void paintControls(QPainter &painter, const ChartViewport &view,
                       ChartViewport::Range range) const;

    ChartWidget &m_chart;
    const ChartDrawingLayer &m_layer;

    QFont m_font;      // "Segoe UI" 8 points, the chart's default
    QFont m_boldFont;  // the bid tag
    QFont m_smallFont; // Fibonacci levels, 7 points
    IndicatorCache m_indicators;
    StudyCache m_studies;
    // The scales the MACD and ATR panes were last painted with.
    StudyCache::Extent m_macdScale;
    StudyCache::Extent m_atrScale;
    QHash<QString, QStaticText> m_textCache;
    QHash<PriceTextKey, QStaticText> m_priceTexts;
    // The patterns of the lines painted as fills, by colour and pen style: a handful of them.
    mutable QHash<QPair<QRgb, int>, PenRows> m_penRows;
    QList<LegendEntry> m_legend; // the legend as laid out, from m_legendStart
    int m_legendStart = -1;
    QList<std::array<DrawingLabel, ChartDrawingLayer::fibonacciRatios.size()>> m_drawingLabels;
    // The hovered bars' "O: H: L: C:" lines by their prices, to the chart's digits: the pointer
    // goes back and forth over the same bars, and a layout costs more than the rest of a move.
    QHash<OhlcKey, QStaticText> m_ohlcTexts;

    // Scratch buffers reused by every paint.
    QList<QLine> m_gridLines;
    QList<Label> m_labels;
    QList<double> m_gridPrices;
    // The time axis's lines for the visible range they were found for: kept while the view
    // stays, as on every tick of the forming bar.
    struct TimeMarksKey
    {
        qsizetype first = 0;
        qsizetype last = -1;
        TimeAxis::Step step;
        double spacing = 0;
        qint64 lastTime = 0;
        bool operator==(const TimeMarksKey &) const = default;
    };
    TimeMarksKey m_timeMarksKey;
    QList<TimeAxis::Mark> m_timeMarks;
    QList<QRect> m_upRects;
    QList<QRect> m_downRects;
    QList<QRect> m_rects;
    QList<QRect> m_hollowRects;
    QList<QRect> m_filledRects;
    QPolygonF m_polyline;
    // Where each trade level's label and axis tag go, as the last paint laid them out: by
    // level index, the line's row and the tops of the label and tag (stacked apart), or a row
    // of INT_MIN for a level out of view.
    struct LevelSlot
    {
        int y = 0;
        int labelTop = 0;
        int tagTop = 0;
    };
    QList<LevelSlot> m_levelSlots;
    QList<qsizetype> m_levelOrder;
    QPolygon m_dots;

    QPixmap m_cache;          // the cached layer, at the device pixel ratio of the last paint
    QRegion m_cacheDirty;     // parts of the cached layer to paint again before it is used
    LayerKey m_cacheKey;      // the view the cached layer was painted for
    double m_cacheVolume = 0; // and the tallest volume bar in it
    ChartViewport::Range m_drawnBars{0, std::numeric_limits<qsizetype>::max()};
    // The part of the surface being painted now; null while the whole is. Texts that cannot
    // reach it are not drawn: a clipped-away label costs as much to draw as a visible one.
    QRect m_paintBounds;
    // The tallest volume bar in view while the cached layer is painted part by part, so that
    // each part need not look for it again; 0 otherwise.
    double m_paintPeak = 0;
};
