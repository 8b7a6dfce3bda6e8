#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// A status bar text that changes many times a second (the prices under the chart's
// crosshair, the feed's traffic). A label laid out by the status bar has the bar lay out and
// repaint all of its pieces on every new text; here the label fills a frame of its own whose
// size changes only when the text needs more room than it ever had, so a new text repaints
// the label alone.
class StatusReadout final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusReadout)

public:
    enum class Width
    {
        Stretch, // takes the room the bar gives it, whatever the text
        FitText, // as wide as the widest text it has shown
    };

    explicit StatusReadout(Width width, QWidget *parent = nullptr);
    ~StatusReadout() override;

    QLabel *label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeRoom();

    QLabel *m_label = nullptr;
    Width m_mode;
    QSize m_hint;
    // Measuring a rich text costs a layout of it: a text no longer than the longest so far is
    // measured once a second at most.
    qsizetype m_longest = 0;
    QTimer m_measure;
};
