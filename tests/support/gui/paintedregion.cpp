#include "paintedregion.h"

#include <QPaintEvent>

PaintedRegion::PaintedRegion(QObject *watched)
{
    watched->installEventFilter(this);
}

bool PaintedRegion::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        painted += static_cast<QPaintEvent *>(event)->region();
    return false;
}
