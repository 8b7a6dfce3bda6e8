#pragma once

#include "chart/candle.h"
#include "chart/chartviewport.h"
#include "chart/drawingpoint.h"
#include "chart/indicatorcache.h"
#include "chart/movingaverage.h"
#include "chart/tradelevel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPolygon>
#include <QPolygonF>
#include <QStaticText>
#include <QString>
#include <QWidget>

class QPainter;

// One symbol's price history on one timeframe, custom painted: the candle series with volume,
// moving averages, the RSI pane, drawings, trade levels and the live bid and ask, plus the
// viewport (bar width, the bar at the right edge, following new bars).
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
    static constexpr int minimumHeight = 160;

    explicit ChartWidget(QWidget *parent = nullptr);
    ~ChartWidget() override;

    void setCandles(const QList<Candle> &candles);
    void clearCandles();
    void applyTick(double bid, double ask, qint64 timestamp);
    void setBarMs(qint64 ms) { m_barMs = ms; }
    void setDigits(int digits) { m_digits = digits; }
    void setHeader(const QString &symbol, const QString &timeframeLabel,
                   const QString &description);
    void setLevels(const QList<TradeLevel> &levels);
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
    // height()); the paint handler and offscreen renderings both use it.
    void paintChart(QPainter &painter);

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
    void paintDrawings(QPainter &painter, const ChartViewport &view,
                       ChartViewport::Range range) const;
    void paintHeader(QPainter &painter, const ChartViewport &view) const;
    void paintLegend(QPainter &painter, const ChartViewport &view);
    void paintLevels(QPainter &painter, const ChartViewport &view) const;
    void paintPriceTag(QPainter &painter, const ChartViewport &view, double price,
                       const QColor &color, bool isBid);
    void paintCrosshair(QPainter &painter, const ChartViewport &view) const;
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
    double m_barSpacing = 7.0;
    double m_rightIndex = 0;
    bool m_autoScroll = true;
    bool m_chartShift = false;
    bool m_panning = false;
    QPoint m_panStartPos;
    double m_panStartIndex = 0;
    QPoint m_mousePos{-1, -1};
    QList<TradeLevel> m_levels;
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
    // Scratch buffers reused by every paint, so a paint allocates nothing in the steady state.
    QList<QLine> m_gridLines;
    QList<Label> m_labels;
    QList<QRect> m_upRects;
    QList<QRect> m_downRects;
    QList<QRect> m_rects;
    QList<QRect> m_hollowRects;
    QList<QRect> m_filledRects;
    QPolygonF m_polyline;
    QPolygon m_dots;
};

Q_DECLARE_METATYPE(ChartWidget::Drawing)
