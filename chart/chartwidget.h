#pragma once

#include "chart/chartstudies.h"
#include "chart/movingaverage.h"
#include "chart/tradelevel.h"
#include "market/candle.h"
#include "market/charttype.h"
#include "market/chartviewport.h"
#include "market/drawingpoint.h"
#include "market/drawingrecord.h"
#include "market/drawingtool.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>

class ChartDrawingDrag;
class ChartDrawingLayer;
class ChartPainter;
class QPainter;

// One symbol's price history on one timeframe, custom painted: the candle series with volume,
// moving averages, the RSI pane, drawings, trade levels and the live bid and ask, plus the
// viewport (bar width, the bar at the right edge, following new bars).
//
// Painting is layered (ChartPainter): what changes only with the data, the view, the size, the
// colours or the drawings is kept in a cached layer, and the pointer's elements, live prices
// and trade levels are painted over it. A mouse move repaints only the regions the pointer
// elements leave and enter, a tick only the forming bar's column, the live prices and the
// header. The drawings and the tool being placed are ChartDrawingLayer's.
class ChartWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartWidget)

public:
    struct Drawing
    {
        QString id; // the server's id; empty until the list is reloaded after creating it
        DrawingTool toolType;
        QList<DrawingPoint> points;
        QColor color;
        int width = 1;
        DrawingLineStyle lineStyle = DrawingLineStyle::Solid;
        quint8 fibonacciLevels = allFibonacciLevels; // one bit per ratio shown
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
    static constexpr int minimumHeight = 160;

    explicit ChartWidget(QWidget *parent = nullptr);
    ~ChartWidget() override;

    void setCandles(const QList<Candle> &candles);
    // Older bars put before the first one (oldest first, all older than it): the view stays on
    // the bars it shows, a pan in progress goes on.
    void prependCandles(const QList<Candle> &older);
    // The first loaded bar is within the plot: older bars would show left of it.
    bool firstBarShown() const;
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
    // The text at the right end of a trade's entry line (its floating profit), without ending a
    // drag in progress.
    void setLevelNote(const QString &tradeId, const QString &note, const QColor &color);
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
    // Bollinger Bands, MACD, stochastic, ATR and the RSI levels (chartwidgetstudies.cpp).
    void setStudies(const ChartStudies &studies);
    const ChartStudies &studies() const { return m_studies; }
    // The panes under the plot as they are shown now, top to bottom.
    ChartStudies::PaneList panes() const { return m_studies.panes(m_rsiEnabled); }
    // The bar under the mouse in the plot or a pane, -1 when none.
    qsizetype hoveredIndex() const;
    // Every indicator's name and its values at a bar, as the data window lists them.
    QList<QPair<QString, QString>> indicatorReadings(qsizetype index);
    // The legend entry at a point: the index of a moving average, -2 for the Bollinger Bands,
    // -1 for none.
    int legendAt(QPoint point) const;
    static constexpr int bandsLegend = -2;
    void setChartType(ChartType type);
    void setColors(const QColor &bg, const QColor &grid, const QColor &axis, const QColor &up,
                   const QColor &down, const QColor &line, const QColor &vol);
    void setColors(const Colors &colors);
    void setAutoScroll(bool on);
    void setChartShift(bool on);
    void setCrosshairMode(bool on);
    // A rectangle the crosshair, its tags and the hovered bar's prices leave out: the place of
    // a widget over the chart (the one-click panel), so that a move of the pointer does not
    // repaint that widget. Empty for none.
    void setCrosshairGap(const QRect &rect);
    QRect crosshairGap() const { return m_crosshairGap; }
    // The tool the next clicks place; NoTool ends placing.
    void setTool(DrawingTool tool);
    void zoomIn();
    void zoomOut();
    void scrollToEnd();
    void deleteSelected();
    // The index of the topmost drawing under a point of the widget, or -1.
    qsizetype drawingAt(QPoint point) const;
    // Selects the drawing at an index and no other (-1: none).
    void selectDrawing(qsizetype index);
    bool hoveredCandle(qint64 *time, double *open, double *high, double *low, double *close,
                       int *volume) const;
    // The bar the keyboard's crosshair is on (Ctrl+Left, Ctrl+Right), -1 while it is off.
    qsizetype keyCrosshairBar() const { return m_keyCrosshair; }
    // A bar's time and prices as one line, "12 Mar 14:00  O: ...  V: 120"; empty for no bar.
    QString barDescription(qsizetype index) const;

    const QList<Candle> &candles() const { return m_candles; }
    QString symbol() const { return m_symbol; }
    QString timeframeLabel() const { return m_timeframeLabel; }
    qint64 barMs() const { return m_barMs; }
    int digits() const { return m_digits; }
    double bid() const { return m_bid; }
    double ask() const { return m_ask; }
    double barSpacing() const { return m_barSpacing; }
    double rightIndex() const { return m_rightIndex; }
    bool autoScroll() const { return m_autoScroll; }
    bool chartShift() const { return m_chartShift; }
    bool crosshairMode() const { return m_crosshairMode; }
    ChartType chartType() const { return m_chartType; }
    bool rsiEnabled() const { return m_rsiEnabled; }
    int rsiPeriod() const { return m_rsiPeriod; }
    const QList<MovingAverage> &movingAverages() const { return m_movingAverages; }
    const Colors &colors() const { return m_colors; }
    const QList<TradeLevel> &levels() const { return m_levels; }
    const QList<Drawing> &drawings() const;
    DrawingTool tool() const;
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
    // kind is the level's kind by name, as the modify request says it.
    void levelDragged(const QString &tradeId, const QString &kind, double newPrice);
    void drawingCreated(const ChartWidget::Drawing &drawing);
    void drawingDeleted(const QString &id);
    // Every drawing the user deleted, with or without a server id.
    void drawingRemoved(const ChartWidget::Drawing &drawing);
    // The user dragged a drawing, or one of its anchors, to new points: the drawing as it is
    // now (its key names the one it was).
    void drawingEdited(const ChartWidget::Drawing &drawing);
    void toolFinished();
    // The view changed and shows the first loaded bar (panned, zoomed or loaded there).
    void firstBarReached();
    void crosshairMoved(const QString &ohlc);
    void autoScrollChanged(bool on);
    // A double click on a legend entry: edit that moving average, or the bands.
    void averageEditRequested(int index);
    void bandsEditRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The painter reads the chart's state and asks for repaints of what it finds stale.
    friend class ChartPainter;

    void setAutoScrollValue(bool on);
    void updateCursor();
    ChartViewport layoutViewport() const;
    // Asks for a repaint of a region, keeping the cached layer.
    void repaintRegion(const QRegion &region);
    void repaintAll() { repaintRegion(rect()); }

    // Keys (chartwidgetkeys.cpp).
    // The "O: H: L: C: V:" line of a bar, as the status bar shows it.
    QString ohlcLine(const Candle &candle) const;
    int barsPerScreen() const;
    // Moves the view's newest bar to rightIndex (clamped); auto scroll follows as when panning.
    void scrollTo(double rightIndex);
    void moveKeyCrosshair(int step);
    void placeKeyCrosshair(qsizetype index);
    void clearKeyCrosshair();

    // Mouse (chartwidgetinput.cpp).
    // The index of the first draggable trade level under a point, or -1.
    qsizetype levelAt(const ChartViewport &view, QPoint point) const;
    // Whether the press placed the first of two anchors.
    bool placeAnchor(const ChartViewport &view, QPoint point);
    // A press, move or release of a drawing being dragged (or a tool's anchor dragged out);
    // whether the event was the drag's.
    bool pressDrawing(const ChartViewport &view, QPoint pos);
    bool moveDrawing(const ChartViewport &view);
    bool releaseDrawing(QPoint pos);
    void dropLevel();
    // chartwidgetlevels.cpp: a press on a trade level starts moving it, or dragging a stop or
    // target out of an entry (a position's line, a pending order's handle); whether it did.
    bool pressLevel(const ChartViewport &view, QPoint pos);
    // The index of the entry under a point that a stop or target can be dragged out of, or -1.
    qsizetype entryAt(const ChartViewport &view, QPoint point) const;
    // What the line dragged out of an entry becomes at the dragged price: a stop-loss on the
    // losing side, a take-profit on the winning one, Entry at the entry's own price.
    TradeLevelKind dragOutKind(qsizetype entry, double price) const;
    double roundedDragPrice() const;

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
    QList<TradeLevel> m_levels;
    QList<MovingAverage> m_movingAverages;
    bool m_rsiEnabled = false;
    int m_rsiPeriod = 14;
    ChartStudies m_studies;
    ChartType m_chartType;
    Colors m_colors = Colors::defaults();
    bool m_crosshairMode = false;
    QRect m_crosshairGap;

    // What the pointer is doing: hovering, panning, dragging a level or measuring; or the bar
    // the keys put the crosshair on.
    QPoint m_mousePos{-1, -1};
    qsizetype m_keyCrosshair = -1;
    bool m_panning = false;
    QPoint m_panStartPos;
    double m_panStartIndex = 0;
    int m_dragLevel = -1;
    double m_dragPrice = 0;
    bool m_dragOut = false; // the dragged level is an entry a stop or target comes out of
    bool m_measuring = false;
    QPoint m_measureStart{-1, -1};
    QPoint m_measureEnd{-1, -1};

    QRegion m_pendingRepaint; // asked for since the last paint
    const std::unique_ptr<ChartDrawingLayer> m_drawingLayer;
    const std::unique_ptr<ChartDrawingDrag> m_drawingDrag;
    const std::unique_ptr<ChartPainter> m_painter;
};

Q_DECLARE_METATYPE(ChartWidget::Drawing)
