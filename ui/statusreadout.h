#pragma once

#include <QWidget>

class QLabel;

// A status bar text that changes many times a second (the prices under the chart's
// crosshair). A label laid out by the status bar would have the bar lay out and repaint all
// of its pieces on every new text; here the label fills a frame of its own, whose size only
// the status bar decides, so a new text repaints the label alone.
class StatusReadout final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusReadout)

public:
    explicit StatusReadout(QWidget *parent = nullptr);
    ~StatusReadout() override;

    QLabel *label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_label = nullptr;
};
