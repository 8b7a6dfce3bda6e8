/*
 * Answers a screen reader's questions about a chart by reading the chart widget at the moment of
 * asking. One interface stands for the chart and lists the widgets lying over it, then the trade
 * levels, then the drawings; a lighter one stands for a single level or drawing and holds just the
 * chart and a running index. Both rely on the same element count, so they agree on which indexes
 * exist. Element interfaces are made on first request, registered with the toolkit, kept by index
 * and deleted with the chart's interface. An index is a place and not an object: after a level is
 * removed, the same interface speaks for whatever has moved into its place.
 */
#include "chart/chartaccessible.h"

#include "chart/chartwidget.h"
#include "net/records.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

namespace {

// The free functions here have no class tr() to call, so this one supplies the translation
// context. Translations are looked up under that exact name.
QString tr(const char *text)
{
    return QCoreApplication::translate("ChartAccessible", text);
}

QString levelKindText(TradeLevelKind kind)
{
    switch (kind.value()) {
    case TradeLevelKind::Entry:
        return tr("Entry");
    case TradeLevelKind::StopLoss:
        return tr("Stop loss");
    case TradeLevelKind::TakeProfit:
        return tr("Take profit");
    // Shares the fallback text below, so a plain price level is read as a pending order.
    case TradeLevelKind::Price:
        break;
    }
    return tr("Pending order");
}

QString drawingKindText(DrawingTool tool)
{
    switch (tool.value()) {
    case DrawingTool::HorizontalLine:
        return tr("Horizontal line");
    case DrawingTool::VerticalLine:
        return tr("Vertical line");
    case DrawingTool::TrendLine:
        return tr("Trend line");
    case DrawingTool::Rectangle:
        return tr("Rectangle");
    case DrawingTool::Fibonacci:
        return tr("Fibonacci retracement");
    case DrawingTool::NoTool:
    case DrawingTool::Unknown:
        break;
    }
    return tr("Drawing");
}

// "Stop loss 1.07500, sl #3f2a9c41"; "Trend line 1.08100 to 1.08400"; "Vertical line 12 Mar
// 14:00".
QString elementName(const ChartWidget &chart, int index)
{
    const int digits = chart.digits();
    const auto &levels = chart.levels();
    // Levels take the first indexes: with 3 levels, index 2 is the last level and index 4 is
    // drawing 1.
    if (index < levels.size()) {
        const TradeLevel &level = levels.at(index);
        return tr("%1 %2, %3")
            .arg(levelKindText(level.kind), formatPrice(level.price, digits), level.label);
    }
    const auto &drawings = chart.drawings();
    const qsizetype at = index - levels.size();
    if (at < 0 || at >= drawings.size())
        return {};
    const ChartWidget::Drawing &drawing = drawings.at(at);
    QString kind = drawingKindText(drawing.toolType);
    if (drawing.points.isEmpty())
        return kind;
    // A vertical line is told by its time, since its price says nothing about where it stands.
    // This must come before the one-point case, which would read out the price.
    if (drawing.toolType == DrawingTool::VerticalLine)
        return tr("%1 %2").arg(kind, timeLabel(drawing.points.first().time, true, chart.barMs()));
    if (drawing.points.size() == 1)
        return tr("%1 %2").arg(kind, formatPrice(drawing.points.first().price, digits));
    return tr("%1 %2 to %3")
        .arg(kind, formatPrice(drawing.points.first().price, digits),
             formatPrice(drawing.points.last().price, digits));
}

int elementCount(const ChartWidget &chart)
{
    return static_cast<int>(chart.levels().size() + chart.drawings().size());
}

} // namespace

ChartAccessible::ChartAccessible(ChartWidget *chart) : QAccessibleWidget(chart, QAccessible::Chart)
{
}

ChartAccessible::~ChartAccessible()
{
    // Registering handed the interfaces to the toolkit's cache, so they are released by id and not
    // with delete.
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *ChartAccessible::create(const QString &className, QObject *object)
{
    // The class name is what makes the cast below valid; isWidgetType() alone would let through
    // any widget. Returning null for other classes leaves them to the toolkit's other factories.
    if (className == QLatin1String("ChartWidget") && object && object->isWidgetType())
        return new ChartAccessible(static_cast<ChartWidget *>(object));
    return nullptr;
}

ChartWidget *ChartAccessible::chart() const
{
    // Holds because the constructor accepts nothing but a ChartWidget.
    return static_cast<ChartWidget *>(widget());
}

QAccessible::Role ChartAccessible::role() const
{
    return QAccessible::Chart;
}

QString ChartAccessible::text(QAccessible::Text type) const
{
    const ChartWidget *view = chart();
    switch (type) {
    case QAccessible::Name:
        // A name set on the widget by the application wins over the one built from symbol and
        // timeframe.
        if (!view->accessibleName().isEmpty())
            return view->accessibleName();
        return tr("%1,%2 chart").arg(view->symbol(), view->timeframeLabel());
    case QAccessible::Value:
        // A bid of zero or less counts as no price yet; the last candle's close then stands in,
        // and with no candles the value is empty.
        if (view->bid() > 0)
            return formatPrice(view->bid(), view->digits());
        if (!view->candles().isEmpty())
            return formatPrice(view->candles().last().close, view->digits());
        return {};
    case QAccessible::Description:
        return view->barDescription(view->keyCrosshairBar());
    default:
        return QAccessibleWidget::text(type);
    }
}

int ChartAccessible::childCount() const
{
    // The panel, labels and other widgets over the chart come first, as the toolkit lists
    // them; the chart's own elements follow.
    return QAccessibleWidget::childCount() + elementCount(*chart());
}

QAccessibleInterface *ChartAccessible::child(int index) const
{
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    // With 2 widgets and 3 levels, child 4 is element 2, the last level, and child 5 is the first
    // drawing.
    const int element = index - widgets;
    if (element < 0 || element >= elementCount(*chart()))
        return nullptr;
    // Keyed by element and not by child index, so widgets coming or going over the chart do not
    // disturb the entries.
    const auto it = m_children.constFind(element);
    if (it != m_children.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *made = new ChartElementAccessible(chart(), element);
    // Registering gives the toolkit ownership and yields the id under which later calls find the
    // same interface, so a reader does not meet a new object each time.
    m_children.insert(element, QAccessible::registerAccessibleInterface(made));
    return made;
}

int ChartAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A search by value, as the map runs from index to id. An interface whose level or drawing has
    // since gone stays in the map but is reported as -1; one not in the map is left to the widget
    // lookup.
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < elementCount(*chart()) ? QAccessibleWidget::childCount() + it.key()
                                                     : -1;
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface *ChartAccessible::childAt(int x, int y) const
{
    // Widgets lie over the chart, so they are asked first.
    if (QAccessibleInterface *widgetChild = QAccessibleWidget::childAt(x, y))
        return widgetChild;
    const int widgets = QAccessibleWidget::childCount();
    // The first match wins, so a level is found before a drawing at the same point. Interfaces not
    // yet asked for are made on the way.
    for (int i = 0; i < elementCount(*chart()); ++i) {
        QAccessibleInterface *element = child(widgets + i);
        if (element && element->rect().contains(x, y))
            return element;
    }
    return nullptr;
}

ChartElementAccessible::ChartElementAccessible(ChartWidget *chart, int index)
    : m_chart(chart), m_index(index)
{
}

bool ChartElementAccessible::isValid() const
{
    // Fails once the chart is destroyed, which clears the guarded pointer, or when the list has
    // become shorter than the index. The name, rectangle and state check this before reading the
    // chart, as a reader may keep an interface longer than its element lives.
    return m_chart && m_index < elementCount(*m_chart);
}

QObject *ChartElementAccessible::object() const
{
    // No QObject stands behind an element, so the toolkit can find it only by its registered id,
    // and the window has to be given separately.
    return nullptr;
}

QWindow *ChartElementAccessible::window() const
{
    return m_chart ? m_chart->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ChartElementAccessible::parent() const
{
    // Asks the toolkit for the chart's interface instead of keeping a pointer to it, which could
    // outlive it.
    return m_chart ? QAccessible::queryAccessibleInterface(m_chart.data()) : nullptr;
}

QAccessibleInterface *ChartElementAccessible::child(int) const
{
    return nullptr;
}

int ChartElementAccessible::childCount() const
{
    return 0;
}

int ChartElementAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *ChartElementAccessible::childAt(int, int) const
{
    return nullptr;
}

QString ChartElementAccessible::text(QAccessible::Text type) const
{
    if (!isValid() || type != QAccessible::Name)
        return {};
    return elementName(*m_chart, m_index);
}

void ChartElementAccessible::setText(QAccessible::Text, const QString &) {}

QRect ChartElementAccessible::rect() const
{
    if (!isValid())
        return {};
    const ChartViewport view = m_chart->viewport();
    // Drawings other than horizontal lines keep the whole plot as their rectangle.
    QRect local = view.plotRect();
    // A level, or a horizontal line, is the row it is drawn on.
    double price = -1;
    if (m_index < m_chart->levels().size()) {
        price = m_chart->levels().at(m_index).price;
    } else {
        const ChartWidget::Drawing &drawing =
            m_chart->drawings().at(m_index - m_chart->levels().size());
        if (drawing.toolType == DrawingTool::HorizontalLine && !drawing.points.isEmpty())
            price = drawing.points.first().price;
    }
    // Below zero means that no row was chosen above.
    if (price >= 0) {
        const int y = static_cast<int>(view.yForPrice(price));
        // Seven pixels high around the row: y = 100 covers 97 to 103. The cut to the plot leaves
        // the rectangle empty when the price is scrolled out of view.
        local = QRect(local.left(), y - 3, local.width(), 7).intersected(view.plotRect());
    }
    // Accessibility rectangles are in screen coordinates, while the viewport works in the widget's
    // own.
    return QRect(m_chart->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role ChartElementAccessible::role() const
{
    return QAccessible::Graphic;
}

QAccessible::State ChartElementAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    // Only drawings can be selected; a level keeps the default state. The check also keeps the
    // subtraction below from going negative.
    if (m_index >= m_chart->levels().size()) {
        state.selectable = true;
        state.selected = m_chart->drawings().at(m_index - m_chart->levels().size()).selected;
    }
    return state;
}
