#pragma once

#include "chart/chartwidget.h"

#include <QColor>

// The colours a chart paints besides its seven roles that must stay readable on its background:
// the header line, the background of the indicator panes under the plot and the colour of a new
// drawing (and of the outline that places it). On a dark background they are the chart's fixed
// colours; on a light one they follow the axis text, and the panes are a shade off the
// background, so that a light scheme such as Black/White reads as well as the dark default.
class ChartLook final
{
public:
    explicit ChartLook(const ChartWidget::Colors &colors);

    static bool isLight(const QColor &background);

    QColor header() const { return m_header; }
    QColor paneBackground() const { return m_pane; }
    QColor newDrawing() const { return m_drawing; }
    QColor placementPreview() const { return m_preview; }

private:
    QColor m_header;
    QColor m_pane;
    QColor m_drawing;
    QColor m_preview;
};
