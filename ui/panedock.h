#pragma once

#include <QDockWidget>

// A dock of the main window's panes. The panes repaint a few cells many times a second, and
// the toolkit paints the dock under each of them (the themed views are not opaque): the dock
// then lays out and elides its title for every cell. Here it paints its title and frame only
// when the part to repaint reaches them.
class PaneDock final : public QDockWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneDock)

public:
    PaneDock(const QString &title, QWidget *parent);
    ~PaneDock() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
