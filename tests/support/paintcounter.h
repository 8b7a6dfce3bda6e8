#pragma once

#include <QObject>

// Counts the paint events an object (a widget) receives from its construction on.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QObject *watched);
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
