#pragma once

#include "chart/movingaverage.h"
#include "chart/penrows.h"
#include "chart/tradelevel.h"
#include "market/candle.h"
#include "market/chartviewport.h"
#include "market/drawingpoint.h"
#include "market/indicatorcache.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QPolygonF>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <limits>

class QPainter;

// One symbol's price history on one timeframe, custom painted: the candle series with volume,
// moving averages, the RSI pane, drawings, trade levels and the live bid and ask, plus the
// viewport (bar width, the bar at the right edge, following new bars).
//
// Painting is layered: what changes only with the data, the view, the size, the colours or the
// drawings (background, grids, axes, volume, candles, averages, drawings, the averages'
// legend) is kept in a cached layer; the header, trade levels, live prices, crosshair, ruler,
// placement preview, RSI pane and controls are painted over it. A mouse move repaints only the
// regions the pointer elements leave and enter, a tick only the forming bar's column, the live
// prices and the header.
class ChartWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartWidget)

public:
    struct Drawing
    {
        QString id; // the server's id; empty until the list is reloaded after creating it
        QString toolType;
        QList<DrawingPoint> points;
        QColor color;
        bool selected = false;
        quint64 key = 0;      // the chart window's handle for it; 0 until the window took it
        bool unsaved = false; // the server has not stored it yet: painted dimmed
    };

    struct Colors
    {
        QColor bg;
        QColor grid;
        QColor axis;
        QColor up;
        QColor down;
        QColor line;
        QColor vol;

        // The colours of a new chart.
        static Colors defaults();
        // A role by its index: bg, grid, axis, up, down, line, vol.
        QColor &role(int index);
        const QColor &role(int index) const;
        bool operator==(const Colors &) const = default;
    };

    static constexpr int minimumWidth = 240;
    // The price tags on the axis: live prices, the crosshair, a dragged level.
    static constexpr int tagWidth = 66;
    static constexpr int tagHeight = 18;
    static constexpr int minimumHeight = 160;
    // The levels of a Fibonacci drawing, from its first anchor's price (0) to its second's (1).
    static constexpr std::array<double, 7> fibonacciRatios{0.0,   0.236, 0.382, 0.5,
                                                           0.618, 0.786, 1.0};

    explicit ChartWidget(QWidget *parent = nullptr);
    ~ChartWidget() override;

    void setCandles(const QList<Candle> &candles);
    void clearCandles();
    // The forming bar, the live prices and the header are repainted with the window's next
    // frame (FrameClock), with the price lists.
    void applyTick(double bid, double ask, qint64 timestamp);
    void setBarMs(qint64 ms);
    void setDigits(int digits);
    // The moving-average legend starts at this x at the earliest (right of a panel over the
    // chart's top-left corner); 0 leaves it at its usual place.
    void setLegendLeft(int x);
    int legendLeft() const { return m_legendLeft; }
    void setHeader(const QString &symbol, const QString &timeframeLabel,
                   const QString &description);
    void setLevels(const QList<TradeLevel> &levels);
    // Seconds since the symbol's last price once it is stale, 0 while prices come: a line of
    // its own under the header then says "No prices for %1 s".
    void setPriceAge(int seconds);
    int priceAge() const { return m_priceAgeSeconds; }
    // Whether the feed's prices are live. While not, the bid and ask lines and tags are dimmed
    // and the line under the header says so even before a whole second has passed.
    void setPricesLive(bool live);
    bool pricesLive() const { return m_pricesLive; }
    // What that line says; empty while prices are live and fresh.
    QString staleNotice() const;
    void setDrawings(const QList<Drawing> &drawings);
    void setMovingAverages(const QList<MovingAverage> &averages);
    void setRsi(bool on, int period);
    void setChartType(int type);
    void setColors(const QColor &bg, const QColor &grid, const QColor &axis, const QColor &up,
                   const QColor &down, const QColor &line, const QColor &vol);
    void setColors(const Colors &colors);
    void setAutoScroll(bool on);
    void setChartShift(bool on);
    void setCrosshairMode(bool on);
    void setTool(const QString &tool);
    void zoomIn();
    void zoomOut();
    void scrollToEnd();
    void deleteSelected();
    bool hoveredCandle(qint64 *time, double *open, double *high, double *low, double *close,
                       int *volume) const;

    const QList<Candle> &candles() const { return m_candles; }
    qint64 barMs() const { return m_barMs; }
    int digits() const { return m_digits; }
    double bid() const { return m_bid; }
    double ask() const { return m_ask; }
    double barSpacing() const { return m_barSpacing; }
    double rightIndex() const { return m_rightIndex; }
    bool autoScroll() const { return m_autoScroll; }
    bool chartShift() const { return m_chartShift; }
    bool crosshairMode() const { return m_crosshairMode; }
    int chartType() const { return m_chartType; }
    bool rsiEnabled() const { return m_rsiEnabled; }
    int rsiPeriod() const { return m_rsiPeriod; }
    const QList<MovingAverage> &movingAverages() const { return m_movingAverages; }
    const Colors &colors() const { return m_colors; }
    const QList<TradeLevel> &levels() const { return m_levels; }
    const QList<Drawing> &drawings() const { return m_drawings; }
    QString tool() const { return m_tool; }
    QPoint mousePos() const { return m_mousePos; }

    // The geometry of the widget as it is now, price range included.
    ChartViewport viewport() const;
    // Brings the cached indicator lines up to date with the series (paintChart does it too).
    void prepareIndicators();
    // Paints the whole chart with the painter's device as the widget surface (width() x
    // height()), without the cached layer; offscreen renderings use it.
    void paintChart(QPainter &painter);
    // Paints a region of the widget surface as the paint handler does: the cached layer (brought
    // up to date first), then everything painted over it, each element only where it meets the
    // region. The same pixels as paintChart inside the region.
    void paintRegion(QPainter &painter, const QRegion &region);
    // Marks the whole cached layer stale and schedules a repaint of the widget. Every change to
    // what the layer shows (series, view, colours, drawings and their looks) calls it.
    void invalidateStatic();
    // The region asked to be repainted since the last paint, paint events and paintRegion
    // clear it (for tests and benchmarks that paint outside the event loop).
    QRegion pendingRepaint() const { return m_pendingRepaint; }
    // Asks for a repaint of a region with the window's next frame, keeping the cached layer:
    // for what a price changes, here and in the widgets over the chart.
    void repaintWithFrame(const QRegion &region);

    // The legend text of a moving-average line: "SMA(20)", "EMA(50)".
    static QString maLegend(const MovingAverage &average);

signals:
    void levelDragged(const QString &tradeId, const QString &kind, double newPrice);
    void drawingCreated(const ChartWidget::Drawing &drawing);
    void drawingDeleted(const QString &id);
    // Every drawing the user deleted, with or without a server id.
    void drawingRemoved(const ChartWidget::Drawing &drawing);
    void toolFinished();
    void crosshairMoved(const QString &ohlc);
    void autoScrollChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setAutoScrollValue(bool on);
    void updateCursor();
    ChartViewport layoutViewport() const;

    // The cached layer and the regions to repaint (chartwidgetcache.cpp).
    struct StaticKey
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
        bool operator==(const StaticKey &) const = default;
    };
    StaticKey staticKey(const ChartViewport &view) const;
    double maxVolume(ChartViewport::Range range) const;
    // The rows of the volume bars, rescaled together when the tallest bar in view changes.
    QRect volumeBand(const ChartViewport &view) const;
    // The part of the volume band holding the bars in view before the bar at index `until`
    // that are not as tall in pixels scaled to this peak as in the cached layer.
    QRegion volumeChanges(const ChartViewport &view, qsizetype until, double peak) const;
    // Asks for a repaint of a region, keeping the cached layer.
    void repaintRegion(const QRegion &region);
    void repaintAll() { repaintRegion(rect()); }
    // Where each element painted over the cached layer can paint now. The regions to repaint
    // are made of them, and each element is clipped to its own when a region is painted.
    QRegion pointerRegion(const ChartViewport &view); // all that follows the pointer
    QRegion crosshairRegion(const ChartViewport &view);
    QRegion rulerRegion(const ChartViewport &view) const;
    QRegion previewRegion(const ChartViewport &view) const;
    QRegion priceLineRegion(const ChartViewport &view, double price) const;
    QRegion liveRegion(const ChartViewport &view); // live prices, tags and the header
    QRegion controlsRegion(const ChartViewport &view) const;
    QRect headerRect(const ChartViewport &view) const;
    QRect staleNoticeRect(const ChartViewport &view) const;
    QRect ohlcRect(const ChartViewport &view);
    // The rows a trade level drawn at y paints: its line, label and dragged tag.
    QRect levelBand(int y) const;
    QRect rulerBox(const ChartViewport &view, const QString &text) const;
    QString rulerText(const ChartViewport &view) const;
    void updateCache(const ChartViewport &view, qreal dpr);
    // The bars of a range that the cached layer's paint draws: those whose candle, volume,
    // average segments or time label can reach the part being painted.
    ChartViewport::Range drawnBars(ChartViewport::Range range) const;
    void paintBase(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                   bool wholeBackground);
    void paintOverlay(QPainter &painter, const ChartViewport &view, ChartViewport::Range range,
                      const QRegion *region);

    // Mouse and keys (chartwidgetinput.cpp).
    // The index of the topmost drawing under a point, or -1.
    qsizetype drawingAt(const ChartViewport &view, QPointF point) const;
    // The index of the first draggable trade level under a point, or -1.
    qsizetype levelAt(const ChartViewport &view, QPoint point) const;
    void placeAnchor(const ChartViewport &view, QPoint point);
    void dropLevel();

    // Paint steps, in paint order (chartwidgetpaint.cpp).
    void paintPriceGrid(QPainter &painter, const ChartViewport &view);
    void paintTimeGrid(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintVolume(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintSeries(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintMovingAverages(QPainter &painter, const ChartViewport &view,
                             ChartViewport::Range range);
    void paintDrawings(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintHeader(QPainter &painter, const ChartViewport &view) const;
    void paintStaleNotice(QPainter &painter, const ChartViewport &view) const;
    void paintLegend(QPainter &painter, const ChartViewport &view);
    void paintLevels(QPainter &painter, const ChartViewport &view, const QRegion *region);
    void paintPriceTag(QPainter &painter, const ChartViewport &view, double price,
                       const QColor &color, bool isBid);
    void paintCrosshair(QPainter &painter, const ChartViewport &view, const QRegion *region);
    // The hovered bar's "O: H: L: C:" line, laid out.
    const QStaticText &ohlcText(const Candle &candle);
    void paintRuler(QPainter &painter, const ChartViewport &view) const;
    void paintPreview(QPainter &painter, const ChartViewport &view,
                      ChartViewport::Range range) const;
    void paintRsi(QPainter &painter, const ChartViewport &view, ChartViewport::Range range);
    void paintControls(QPainter &painter, const ChartViewport &view,
                       ChartViewport::Range range) const;
    void paintLine(QPainter &painter, const QList<double> &values, ChartViewport::Range range,
                   const ChartViewport &view, double paneTop, double paneHeight, bool rsi);
    static void fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color);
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
    struct DrawingLabel;
    const DrawingLabel &drawingLabel(qsizetype drawing, int level, double price);
    const PenRows &penRows(const QColor &color, Qt::PenStyle style) const;
    QPointF anchorPoint(const ChartViewport &view, ChartViewport::Range range,
                        const DrawingPoint &point) const;

    QList<Candle> m_candles;
    qint64 m_barMs = 900000;
    int m_digits = 5;
    double m_bid = 0;
    double m_ask = 0;
    QString m_symbol;
    QString m_timeframeLabel;
    QString m_description;
    int m_legendLeft = 0;
    int m_priceAgeSeconds = 0;
    bool m_pricesLive = true;
    double m_barSpacing = 7.0;
    double m_rightIndex = 0;
    bool m_autoScroll = true;
    bool m_chartShift = false;
    bool m_panning = false;
    QPoint m_panStartPos;
    double m_panStartIndex = 0;
    QPoint m_mousePos{-1, -1};
    QList<TradeLevel> m_levels;
    // The patterns of the lines painted as fills, by colour and pen style: a handful of them.
    mutable QHash<QPair<QRgb, int>, PenRows> m_penRows;
    int m_dragLevel = -1;
    double m_dragPrice = 0;
    QList<MovingAverage> m_movingAverages;
    bool m_rsiEnabled = false;
    int m_rsiPeriod = 14;
    int m_chartType = 0;
    Colors m_colors = Colors::defaults();
    QList<Drawing> m_drawings;
    QString m_tool;
    QList<DrawingPoint> m_pendingPoints;
    bool m_crosshairMode = false;
    bool m_measuring = false;
    QPoint m_measureStart{-1, -1};
    QPoint m_measureEnd{-1, -1};

    struct Label
    {
        QRect rect;
        QString text;
    };

    QFont m_font;      // "Segoe UI" 8 points, the chart's default
    QFont m_boldFont;  // the bid tag
    QFont m_smallFont; // Fibonacci levels, 7 points
    IndicatorCache m_indicators;
    QHash<QString, QStaticText> m_textCache;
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
    QHash<PriceTextKey, QStaticText> m_priceTexts;
    struct LegendEntry
    {
        int x = 0;
        QStaticText text;
    };
    QList<LegendEntry> m_legend; // the legend as laid out, from m_legendStart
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
    QList<std::array<DrawingLabel, fibonacciRatios.size()>> m_drawingLabels;
    std::array<double, 4> m_ohlcPrices{}; // the prices m_ohlcText shows, to m_ohlcDigits
    int m_ohlcDigits = -1;                // none made yet
    QStaticText m_ohlcText;
    int m_legendStart = -1;
    // Scratch buffers reused by every paint, so a paint allocates nothing in the steady state.
    QList<QLine> m_gridLines;
    QList<Label> m_labels;
    QList<double> m_gridPrices;
    QList<QRect> m_upRects;
    QList<QRect> m_downRects;
    QList<QRect> m_rects;
    QList<QRect> m_hollowRects;
    QList<QRect> m_filledRects;
    QPolygonF m_polyline;
    QPolygon m_dots;

    QPixmap m_cache;          // the cached layer, at the device pixel ratio of the last paint
    QRegion m_cacheDirty;     // parts of the cached layer to paint again before it is used
    StaticKey m_cacheKey;     // the view the cached layer was painted for
    double m_cacheVolume = 0; // and the tallest volume bar in it
    ChartViewport::Range m_drawnBars{0, std::numeric_limits<qsizetype>::max()};
    // The part of the surface being painted now; null while the whole is. Texts that cannot
    // reach it are not drawn: a clipped-away label costs as much to draw as a visible one.
    QRect m_paintBounds;
    QRegion m_pendingRepaint; // asked for since the last paint
};

Q_DECLARE_METATYPE(ChartWidget::Drawing)
