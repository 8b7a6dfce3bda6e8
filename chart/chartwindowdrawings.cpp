// ChartWindow's drawings edited on the chart: dragged to new anchors, or restyled from their
// own menu. The store keeps them as one change each, for undo.

#include "chart/chartwindow.h"

#include "chart/drawingmenu.h"
#include "market/drawingstore.h"

#include <algorithm>

void ChartWindow::onDrawingEdited(const ChartWidget::Drawing &drawing)
{
    const DrawingRecord *stored = m_drawings->record(drawing.key);
    if (!stored)
        return; // gone meanwhile (a list answer replaced it)
    DrawingRecord record = *stored;
    record.points = drawing.points;
    editDrawing(drawing.key, record);
}

void ChartWindow::editDrawing(quint64 key, const DrawingRecord &record)
{
    const bool wasSelected =
        std::any_of(m_chart->drawings().cbegin(), m_chart->drawings().cend(),
                    [key](const ChartWidget::Drawing &d) { return d.key == key && d.selected; });
    // The new form has a key of its own; the store shows it at once, selected as the old one
    // was.
    m_selectAfterEdit = 0;
    const quint64 placed = m_drawings->replace(key, record);
    m_editedKey = wasSelected ? placed : 0;
    if (placed != 0 && wasSelected) {
        m_selectAfterEdit = placed;
        showDrawings(false);
    }
    m_selectAfterEdit = 0;
}

DrawingMenu *ChartWindow::createDrawingMenu(qsizetype index, QWidget *parent)
{
    if (index < 0 || index >= m_chart->drawings().size())
        return nullptr;
    const quint64 key = m_chart->drawings().at(index).key;
    const DrawingRecord *record = m_drawings->record(key);
    if (!record)
        return nullptr;
    m_chart->selectDrawing(index);
    auto *menu = new DrawingMenu(*record, parent);
    connect(menu, &DrawingMenu::restyled, this,
            [this, key](const DrawingRecord &restyled) { editDrawing(key, restyled); });
    connect(menu, &DrawingMenu::deleteRequested, this, [this, key] { m_drawings->remove(key); });
    return menu;
}
