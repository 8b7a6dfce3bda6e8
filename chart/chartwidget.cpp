/*
 * Holds a chart's candles, live prices, view position and look, and turns changes to them into
 * repaints of a cached layer or of what lies over it. The view is stored as m_rightIndex, a
 * fractional bar index, and m_barSpacing; viewport() derives the geometry from them anew on each
 * call. invalidateStatic marks the cached layer stale, while repaintRegion and repaintWithFrame
 * keep it and add their region to m_pendingRepaint, which paintRegion empties again. When the
 * series changes, m_painter must be told the first changed index before the next paint.
 */
#include "chart/chartwidget.h"

#include "chart/chartaccessible.h"
#include "chart/chartdrawingdrag.h"
#include "chart/chartdrawinglayer.h"
#include "chart/chartpainter.h"
#include "look/frameclock.h"
#include "market/chartsettings.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

ChartWidget::Colors ChartWidget::Colors::defaults()
{
    // The colours a new chart's settings store, named there once.
    const ChartSettings::ColorNames names = ChartSettings::defaultColors();
    Colors colors;
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        colors.role(role) = QColor::fromString(names.at(static_cast<size_t>(role)));
    return colors;
}

// The array's order is the meaning of an index, shared with the stored colour names and the
// dialog's swatches. An index out of range is clamped: -1 gives bg and 9 gives vol.
QColor &ChartWidget::Colors::role(int index)
{
    QColor *const roles[] = {&bg, &grid, &axis, &up, &down, &line, &vol};
    return *roles[std::clamp(index, 0, 6)];
}

const QColor &ChartWidget::Colors::role(int index) const
{
    // The other overload just picks a member and writes nothing, so casting const away here alters
    // no object.
    return const_cast<Colors *>(this)->role(index);
}

// The helpers are declared last in the class, so the state the painter reads through *this is
// constructed before it and destroyed after it.
ChartWidget::ChartWidget(QWidget *parent)
    : QWidget(parent), m_drawingLayer(std::make_unique<ChartDrawingLayer>()),
      m_drawingDrag(std::make_unique<ChartDrawingDrag>()),
      m_painter(std::make_unique<ChartPainter>(*this))
{
    // The factory list belongs to the whole process, so a static initialiser installs the factory
    // once, with the first chart.
    static const bool accessible = [] {
        QAccessible::installFactory(&ChartAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible)
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(minimumWidth, minimumHeight);
    // Every pixel is painted by paintChart: the toolkit need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_studies.bandsColor = QColor::fromString(ChartSettings::defaultBandsColor());
}

// Defined here because the unique_ptr members need the complete helper types, which the header
// only declares.
ChartWidget::~ChartWidget() = default;

void ChartWidget::setCandles(const QList<Candle> &candles)
{
    m_candles = candles;
    m_painter->seriesChangedFrom(0);
    // The index of the newest bar: 500 candles give 499. An empty series uses 0 rather than -1.
    m_rightIndex = m_candles.isEmpty() ? 0 : static_cast<double>(m_candles.size() - 1);
    setAutoScrollValue(true);
    invalidateStatic();
}

void ChartWidget::prependCandles(const QList<Candle> &older)
{
    if (older.isEmpty())
        return;
    const auto added = static_cast<double>(older.size());
    QList<Candle> merged;
    merged.reserve(older.size() + m_candles.size());
    merged.append(older);
    merged.append(m_candles);
    m_candles = std::move(merged);
    // Each old bar has a new index, so nothing the painter cached by index can be kept.
    m_painter->seriesChangedFrom(0);
    // Bar indexes moved by the bars added; the same bars stay in view.
    m_rightIndex += added;
    // With 200 older bars, a right index of 499 becomes 699, and the pan's starting index shifts
    // equally, or the next mouse move would jump the view by 200 bars.
    m_panStartIndex += added;
    if (m_keyCrosshair >= 0)
        m_keyCrosshair += older.size();
    invalidateStatic();
}

bool ChartWidget::firstBarShown() const
{
    if (m_candles.isEmpty())
        return false;
    // Horizontal positions do not depend on prices, so the layout without a price range is enough.
    const ChartViewport view = layoutViewport();
    return view.xForIndex(0) >= view.plotRect().left();
}

void ChartWidget::clearCandles()
{
    if (!m_candles.isEmpty()) {
        m_candles.clear();
        m_painter->seriesChangedFrom(0);
    }
    // The prices are reset even when there were no candles, as a tick may have set them without
    // adding a bar.
    m_bid = 0;
    m_ask = 0;
    setAutoScrollValue(true);
    invalidateStatic();
}

void ChartWidget::applyTick(double bid, double ask, qint64 timestamp)
{
    // The view, the layer key and the live region are taken before the tick changes anything: the
    // places the old price elements covered must be repainted too, and they cannot be worked out
    // afterwards.
    const ChartViewport before = viewport();
    const ChartPainter::LayerKey keyBefore = m_painter->layerKey(before);
    const QRegion liveBefore = m_painter->liveRegion(before);
    const qsizetype lastBefore = m_candles.size() - 1;
    m_bid = bid;
    m_ask = ask;
    // foldTick edits m_candles in place. After an update or an append the last index is the first
    // stale one: with 500 bars an update reports 499, and an append that makes 501 reports 500. An
    // ignored tick still goes on to the repaint, because bid and ask were stored above.
    switch (foldTick(m_candles, m_barMs, bid, ask, timestamp)) {
    case TickEffect::Updated:
        m_painter->seriesChangedFrom(m_candles.size() - 1);
        break;
    case TickEffect::Appended:
        m_painter->seriesChangedFrom(m_candles.size() - 1);
        // Without auto scroll the view stays on the bars the user is looking at.
        if (m_autoScroll)
            m_rightIndex = static_cast<double>(m_candles.size() - 1);
        break;
    case TickEffect::Ignored:
        break;
    }
    const ChartViewport after = viewport();
    // lastBefore is -1 when the series was empty, so there is no earlier bar to compare with and
    // the whole layer is redone.
    if (lastBefore < 0 || m_painter->layerKey(after) != keyBefore) {
        invalidateStatic(); // the view moved or rescaled: every bar is somewhere else
        return;
    }
    const QRegion changed = m_painter->tickChanges(after, lastBefore);
    // The union erases the live elements at their old place, draws them at the new one and covers
    // the bars the tick changed.
    repaintWithFrame(liveBefore | m_painter->liveRegion(after) | changed);
}

void ChartWidget::setBarMs(qint64 ms)
{
    if (m_barMs == ms)
        return;
    m_barMs = ms;
    invalidateStatic();
}

void ChartWidget::setDigits(int digits)
{
    if (m_digits == digits)
        return;
    m_digits = digits;
    m_painter->digitsChanged();
    invalidateStatic();
}

void ChartWidget::setLegendLeft(int x)
{
    if (m_legendLeft == x)
        return;
    m_legendLeft = x;
    m_painter->legendMoved();
    invalidateStatic();
}

void ChartWidget::setHeader(const QString &symbol, const QString &timeframeLabel,
                            const QString &description)
{
    m_symbol = symbol;
    m_timeframeLabel = timeframeLabel;
    m_description = description;
    repaintAll();
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

void ChartWidget::setPriceAge(int seconds)
{
    seconds = std::max(0, seconds);
    if (seconds == m_priceAgeSeconds)
        return;
    m_priceAgeSeconds = seconds;
    // A screen reader hears what the painted line says.
    setAccessibleDescription(staleNotice());
    update();
}

void ChartWidget::setPricesLive(bool live)
{
    if (live == m_pricesLive)
        return;
    m_pricesLive = live;
    setAccessibleDescription(staleNotice());
    update();
}

QString ChartWidget::staleNotice() const
{
    // The age comes first: 12 seconds reads "No prices for 12 s" whether or not the feed is live.
    // The live flag decides only at age 0.
    if (m_priceAgeSeconds > 0)
        return tr("No prices for %1 s").arg(m_priceAgeSeconds);
    return m_pricesLive ? QString() : tr("No live prices");
}

void ChartWidget::setLevels(const QList<TradeLevel> &levels)
{
    // Every reload of the trade lists sets the levels again, mostly as they were.
    if (m_dragLevel < 0 && levels == m_levels)
        return;
    // During a drag even equal levels get here, so that the drag ends: m_dragLevel is an index
    // into the list being replaced.
    m_levels = levels;
    m_dragLevel = -1;
    m_dragOut = false;
    repaintAll();
}

void ChartWidget::setDrawings(const QList<Drawing> &drawings)
{
    // A new list ends a drag without a drop, as new levels end a level's.
    m_drawingDrag->end();
    m_drawingLayer->setDrawings(drawings);
    invalidateStatic();
}

void ChartWidget::setMovingAverages(const QList<MovingAverage> &averages)
{
    m_movingAverages = averages;
    m_painter->averagesChanged();
    invalidateStatic();
}

void ChartWidget::setRsi(bool on, int period)
{
    m_rsiEnabled = on;
    // Periods below 2 are raised to 2.
    m_rsiPeriod = std::max(period, 2);
    invalidateStatic();
}

void ChartWidget::setChartType(ChartType type)
{
    m_chartType = type;
    invalidateStatic();
}

void ChartWidget::setColors(const QColor &bg, const QColor &grid, const QColor &axis,
                            const QColor &up, const QColor &down, const QColor &line,
                            const QColor &vol)
{
    setColors(Colors{bg, grid, axis, up, down, line, vol});
}

void ChartWidget::setColors(const Colors &colors)
{
    m_colors = colors;
    invalidateStatic();
}

void ChartWidget::setAutoScroll(bool on)
{
    // Turning auto scroll on jumps to the newest bar; turning it off leaves the view where it is.
    if (on)
        m_rightIndex = m_candles.isEmpty() ? 0 : static_cast<double>(m_candles.size() - 1);
    setAutoScrollValue(on);
    invalidateStatic();
}

void ChartWidget::setChartShift(bool on)
{
    if (m_chartShift == on)
        return;
    m_chartShift = on;
    invalidateStatic();
}

void ChartWidget::setCrosshairMode(bool on)
{
    m_crosshairMode = on;
    // Switching the mode either way drops a measurement in progress; (-1, -1) stands for no point.
    m_measuring = false;
    m_measureStart = QPoint(-1, -1);
    m_measureEnd = QPoint(-1, -1);
    updateCursor();
    repaintAll();
}

void ChartWidget::setCrosshairGap(const QRect &rect)
{
    if (rect == m_crosshairGap)
        return;
    m_crosshairGap = rect;
    repaintAll();
}

void ChartWidget::setTool(DrawingTool tool)
{
    m_drawingLayer->setTool(tool);
    m_drawingDrag->clearAnchorPress();
    updateCursor();
    repaintAll();
}

void ChartWidget::zoomIn()
{
    // m_rightIndex is left alone, so zooming keeps the right edge on its bar and changes how far
    // back the plot reaches.
    m_barSpacing = ChartViewport::zoomedIn(m_barSpacing);
    invalidateStatic();
}

void ChartWidget::zoomOut()
{
    m_barSpacing = ChartViewport::zoomedOut(m_barSpacing);
    invalidateStatic();
}

void ChartWidget::scrollToEnd()
{
    m_rightIndex = m_candles.isEmpty() ? 0 : static_cast<double>(m_candles.size() - 1);
    setAutoScrollValue(true);
}

void ChartWidget::deleteSelected()
{
    const std::optional<Drawing> removed = m_drawingLayer->takeSelected();
    if (!removed)
        return;
    // A drawing the server has not given an id yet is reported by drawingRemoved alone; one with
    // an id sends both signals, drawingDeleted first.
    if (!removed->id.isEmpty())
        emit drawingDeleted(removed->id);
    emit drawingRemoved(*removed);
    invalidateStatic();
}

qsizetype ChartWidget::drawingAt(QPoint point) const
{
    if (m_candles.isEmpty())
        return -1;
    // The hit test is given the full viewport, because a drawing's height on the widget depends on
    // the price range.
    return m_drawingLayer->drawingAt(viewport(), m_candles, m_barMs, QPointF(point));
}

void ChartWidget::selectDrawing(qsizetype index)
{
    if (m_drawingLayer->select(index))
        invalidateStatic();
}

// The output pointers must not be null. They are written only when the result is true, so callers
// must not read them after false.
bool ChartWidget::hoveredCandle(qint64 *time, double *open, double *high, double *low,
                                double *close, int *volume) const
{
    if (m_candles.isEmpty())
        return false;
    const ChartViewport view = layoutViewport();
    if (!view.plotRect().contains(m_mousePos))
        return false;
    const qint64 index = view.indexAtX(m_mousePos.x());
    // The plot can reach past the loaded bars on either side, so a point inside it may still have
    // no candle.
    if (index < 0 || index >= m_candles.size())
        return false;
    const Candle &candle = m_candles.at(index);
    *time = candle.time;
    *open = candle.open;
    *high = candle.high;
    *low = candle.low;
    *close = candle.close;
    *volume = candle.volume;
    return true;
}

const QList<ChartWidget::Drawing> &ChartWidget::drawings() const
{
    return m_drawingLayer->drawings();
}

DrawingTool ChartWidget::tool() const
{
    return m_drawingLayer->tool();
}

ChartViewport ChartWidget::layoutViewport() const
{
    return ChartViewport(size(), panes().count, m_chartShift, m_barSpacing, m_rightIndex,
                         m_candles.size());
}

ChartViewport ChartWidget::viewport() const
{
    // The price range is taken over the visible bars, which the layout determines, so the layout
    // has to be built first.
    ChartViewport view = layoutViewport();
    view.setPriceRange(
        ChartViewport::priceRange(m_candles, view.visibleRange(), m_bid, m_ask, m_autoScroll));
    return view;
}

QString ChartWidget::maLegend(const MovingAverage &average)
{
    // Type 1 is labelled EMA and any other value SMA.
    return QStringLiteral("%1(%2)")
        .arg(average.type == 1 ? QStringLiteral("EMA") : QStringLiteral("SMA"))
        .arg(average.period);
}

// The signal goes out only on a real change, so a listener that sets the same value back does not
// start a loop.
void ChartWidget::setAutoScrollValue(bool on)
{
    if (m_autoScroll == on)
        return;
    m_autoScroll = on;
    emit autoScrollChanged(on);
}

void ChartWidget::updateCursor()
{
    if (tool() == DrawingTool::NoTool && !m_crosshairMode)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::CrossCursor);
}

void ChartWidget::prepareIndicators()
{
    m_painter->prepareIndicators();
}

void ChartWidget::paintChart(QPainter &painter)
{
    m_painter->paintChart(painter);
}

void ChartWidget::paintRegion(QPainter &painter, const QRegion &region)
{
    // Subtracted before painting, so a repaint the painter asks for while it works stays pending.
    m_pendingRepaint -= region;
    m_painter->paintRegion(painter, region);
}

void ChartWidget::invalidateStatic()
{
    // The layer is marked stale before the repaint is requested, and the signal goes last: a
    // directly connected slot that calls prependCandles re-enters this method.
    m_painter->invalidate(rect());
    repaintAll();
    // Every change of the view comes here: the window loads older bars while the first one is
    // in view (its pager asks once at a time, and no more once the history has ended).
    if (firstBarShown())
        emit firstBarReached();
}

void ChartWidget::repaintRegion(const QRegion &region)
{
    // Clipping keeps areas outside the widget out of the pending region, where no paint event
    // would clear them.
    const QRegion inside = region & rect();
    if (inside.isEmpty())
        return;
    m_pendingRepaint += inside;
    update(inside);
}

void ChartWidget::repaintWithFrame(const QRegion &region)
{
    const QRegion inside = region & rect();
    if (inside.isEmpty())
        return;
    m_pendingRepaint += inside;
    // What was painted meanwhile has left the pending region.
    FrameClock::of(this)->request(this, [this] { update(m_pendingRepaint); });
}

void ChartWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pendingRepaint &= rect(); // nothing is left to paint where the widget no longer reaches
    invalidateStatic();
}

void ChartWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the exposed region is painted, which is what lets a tick or a mouse move redraw a small
    // part of the chart.
    paintRegion(painter, event->region());
}
