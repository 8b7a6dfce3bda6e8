#include "ui/panedock.h"

#include <QPaintEvent>

PaneDock::PaneDock(const QString &title, QWidget *parent) : QDockWidget(title, parent) {}

PaneDock::~PaneDock() = default;

void PaneDock::paintEvent(QPaintEvent *event)
{
    // Docked, the dock draws its title above the pane and nothing over it; a floating dock
    // also draws a frame around it.
    const QWidget *pane = widget();
    if (!isFloating() && pane != nullptr && pane->isVisible() &&
        pane->geometry().contains(event->rect()))
        return;
    QDockWidget::paintEvent(event);
}
