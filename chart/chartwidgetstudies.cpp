// ChartWidget's indicators beside the moving averages and the RSI: setting them, their values at
// a bar, and editing a line from its legend.

#include "chart/chartwidget.h"

#include "chart/chartpainter.h"

#include <QMouseEvent>

void ChartWidget::setStudies(const ChartStudies &studies)
{
    // The comparison is with the repaired copy kept from the last call, so settings that repeat
    // the stored ones cost no repaint.
    if (studies == m_studies)
        return;
    ChartStudies sane = studies;
    sane.bands = Studies::sane(sane.bands);
    sane.macd = Studies::sane(sane.macd);
    sane.stochastic = Studies::sane(sane.stochastic);
    sane.atr = Studies::sane(sane.atr);
    // Both RSI levels are replaced together unless 0 < low < high < 100: a pair of 80 and 20
    // becomes 30 and 70, not a mix of old and new.
    if (!(sane.rsiLow > 0 && sane.rsiLow < sane.rsiHigh && sane.rsiHigh < 100)) {
        sane.rsiLow = 30;
        sane.rsiHigh = 70;
    }
    m_studies = sane;
    m_painter->legendMoved(); // the bands' entry comes or goes
    invalidateStatic();
}

qsizetype ChartWidget::hoveredIndex() const
{
    if (m_candles.isEmpty())
        return -1;
    const ChartViewport view = layoutViewport();
    const bool inPlot = view.plotRect().contains(m_mousePos);
    const bool inPanes = view.paneCount() > 0 && view.rsiRect().contains(m_mousePos);
    if (!inPlot && !inPanes)
        return -1;
    const qint64 index = view.indexAtX(m_mousePos.x());
    // Right of the last candle the x position still gives an index, so it is checked against the
    // list before anyone reads a candle with it.
    return index >= 0 && index < m_candles.size() ? index : -1;
}

QList<QPair<QString, QString>> ChartWidget::indicatorReadings(qsizetype index)
{
    return m_painter->readings(index);
}

int ChartWidget::legendAt(QPoint point) const
{
    return m_painter->legendAt(point);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int entry = legendAt(event->position().toPoint());
        if (entry >= 0) {
            emit averageEditRequested(entry);
            event->accept();
            return;
        }
        // Entries from 0 up name an average and have returned above, so bandsLegend has to be
        // negative to be reached here.
        if (entry == bandsLegend) {
            emit bandsEditRequested();
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}
