#include "chart/chartlook.h"

#include "look/palette.h"

ChartLook::ChartLook(const ChartWidget::Colors &colors)
{
    if (!isLight(colors.bg)) {
        m_header = Palette::chartHeader;
        m_pane = Palette::rsiBackground;
        m_drawing = Palette::newDrawing;
        m_preview = Palette::drawingPreview;
        return;
    }
    m_header = colors.axis;
    m_pane = colors.bg.darker(104);
    m_drawing = colors.axis;
    m_preview = colors.axis;
}

bool ChartLook::isLight(const QColor &background)
{
    // Perceived lightness: a mid grey or anything lighter is a light background.
    return background.isValid() && background.lightness() >= 128;
}
