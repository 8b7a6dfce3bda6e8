// ChartWidget's keys: scrolling the history, the keyboard crosshair, ending a tool and deleting
// the selected drawing.

#include "chart/chartwidget.h"

#include "net/records.h"

#include <QAccessible>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

Qt::KeyboardModifiers withoutKeypad(Qt::KeyboardModifiers modifiers)
{
    return modifiers & ~Qt::KeypadModifier;
}

} // namespace

QString ChartWidget::ohlcLine(const Candle &candle) const
{
    return tr("O: %1  H: %2  L: %3  C: %4  V: %5")
        .arg(formatPrice(candle.open, m_digits), formatPrice(candle.high, m_digits),
             formatPrice(candle.low, m_digits), formatPrice(candle.close, m_digits))
        .arg(candle.volume);
}

QString ChartWidget::barDescription(qsizetype index) const
{
    if (index < 0 || index >= m_candles.size())
        return {};
    const Candle &candle = m_candles.at(index);
    return tr("%1  %2").arg(timeLabel(candle.time, true, m_barMs), ohlcLine(candle));
}

int ChartWidget::barsPerScreen() const
{
    const ChartViewport view = layoutViewport();
    return std::max(1, static_cast<int>(view.plotRect().width() / m_barSpacing));
}

void ChartWidget::scrollTo(double rightIndex)
{
    const double newest = m_candles.isEmpty() ? 0 : static_cast<double>(m_candles.size() - 1);
    m_rightIndex = std::clamp(rightIndex, 0.0, newest);
    setAutoScrollValue(m_rightIndex >= newest);
    if (m_keyCrosshair >= 0)
        placeKeyCrosshair(m_keyCrosshair);
    invalidateStatic();
}

void ChartWidget::moveKeyCrosshair(int step)
{
    if (m_candles.isEmpty())
        return;
    const ChartViewport view = viewport();
    const ChartViewport::Range range = view.visibleRange();
    qsizetype index = m_keyCrosshair;
    if (index < 0) {
        // From the bar under the pointer, else from the newest bar in view.
        const qint64 hovered = view.indexAtX(m_mousePos.x());
        index = view.plotRect().contains(m_mousePos) && hovered >= 0 && hovered < m_candles.size()
                    ? hovered
                    : std::clamp<qsizetype>(range.last, 0, m_candles.size() - 1);
    } else {
        index = std::clamp<qsizetype>(index + step, 0, m_candles.size() - 1);
    }
    // The bar stays in view: the history scrolls under it.
    if (index > range.last || index < range.first) {
        const double shift =
            static_cast<double>(index > range.last ? index - range.last : index - range.first);
        const double newest = static_cast<double>(m_candles.size() - 1);
        m_rightIndex = std::clamp(m_rightIndex + shift, 0.0, newest);
        setAutoScrollValue(m_rightIndex >= newest);
        invalidateStatic();
    }
    placeKeyCrosshair(index);
}

void ChartWidget::placeKeyCrosshair(qsizetype index)
{
    m_keyCrosshair = index;
    const ChartViewport view = viewport();
    const Candle &candle = m_candles.at(index);
    // Where the pointer would be to show this bar: on its close.
    m_mousePos = QPoint(static_cast<int>(std::lround(view.xForIndex(static_cast<double>(index)))),
                        static_cast<int>(std::lround(view.yForPrice(candle.close))));
    emit crosshairMoved(ohlcLine(candle));
    repaintAll();
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void ChartWidget::clearKeyCrosshair()
{
    if (m_keyCrosshair < 0)
        return;
    m_keyCrosshair = -1;
    m_mousePos = QPoint(-1, -1);
    emit crosshairMoved(QString());
    repaintAll();
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void ChartWidget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = withoutKeypad(event->modifiers());
    if (modifiers == Qt::ControlModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        moveKeyCrosshair(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        if (tool() == DrawingTool::NoTool) {
            if (m_keyCrosshair >= 0) {
                clearKeyCrosshair();
                return;
            }
            QWidget::keyPressEvent(event);
            return;
        }
        setTool(DrawingTool::NoTool);
        emit toolFinished();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelected();
        return;
    case Qt::Key_Home:
        // The oldest bar at the left edge.
        scrollTo(barsPerScreen() - 1);
        return;
    case Qt::Key_End:
        scrollTo(static_cast<double>(m_candles.size() - 1));
        return;
    case Qt::Key_Left:
        scrollTo(m_rightIndex - 1);
        return;
    case Qt::Key_Right:
        scrollTo(m_rightIndex + 1);
        return;
    case Qt::Key_PageUp:
        scrollTo(m_rightIndex - barsPerScreen());
        return;
    case Qt::Key_PageDown:
        scrollTo(m_rightIndex + barsPerScreen());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
