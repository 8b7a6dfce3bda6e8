#include "paintcounter.h"

#include <QEvent>

PaintCounter::PaintCounter(QObject *watched)
{
    watched->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    return false;
}
