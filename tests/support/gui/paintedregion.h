#pragma once

#include <QObject>
#include <QRegion>

// Collects the region that the paint events of an object (a widget) cover from its
// construction on.
class PaintedRegion final : public QObject
{
public:
    explicit PaintedRegion(QObject *watched);
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
