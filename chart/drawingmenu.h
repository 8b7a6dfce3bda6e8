#pragma once

#include "market/drawingrecord.h"

#include <QMenu>

#include <functional>

// The right-click menu of one drawing: its colour (a palette and a custom colour), its line
// width and style, for a Fibonacci drawing the levels shown, and "Delete". It says what the
// user chose; the chart window stores it.
class DrawingMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingMenu)

public:
    DrawingMenu(const DrawingRecord &record, QWidget *parent = nullptr);

signals:
    // The drawing with the look chosen, everything else as it was.
    void restyled(const DrawingRecord &record);
    void deleteRequested();

private:
    void addColors();
    void addWidths();
    void addStyles();
    void addLevels();
    void emitWith(const std::function<void(DrawingRecord &)> &change);

    const DrawingRecord m_record;
};
