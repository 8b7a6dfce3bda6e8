#include "ui/statusreadout.h"

#include "look/opaquebackground.h"
#include "look/withoutrepaintrequest.h"
#include "ui/dottextlabel.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

StatusReadout::StatusReadout(Width width, QWidget *parent)
    : QWidget(parent), m_label(new DotTextLabel(this)), m_mode(width),
      m_hint(0, fontMetrics().height())
{
    // A new text repaints the label without the bar and the window behind it.
    new OpaqueBackground(m_label);
    setSizePolicy(width == Width::Stretch ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                  QSizePolicy::Preferred);
    m_measure.setSingleShot(true);
    m_measure.setInterval(1000);
    connect(&m_measure, &QTimer::timeout, this, &StatusReadout::makeRoom);
    m_heldLimit.setSingleShot(true);
    connect(&m_heldLimit, &QTimer::timeout, this, &StatusReadout::repaintHeld);
}

StatusReadout::~StatusReadout() = default;

QSize StatusReadout::sizeHint() const
{
    return m_hint;
}

QSize StatusReadout::minimumSizeHint() const
{
    return m_hint;
}

bool StatusReadout::event(QEvent *event)
{
    // A new text of the label asks its parent, this frame, to lay out again: only a text that
    // needs more room than the frame has passes that on to the bar.
    if (event->type() == QEvent::LayoutRequest) {
        const qsizetype length = m_label->text().size();
        if (length > m_longest) {
            m_longest = length;
            makeRoom();
        } else if (!m_measure.isActive()) {
            m_measure.start();
        }
        return true;
    }
    return QWidget::event(event);
}

void StatusReadout::setTextWithNextFrame(const QString &text)
{
    if (text == m_label->text())
        return;
    withoutRepaintRequest(m_label, [this, &text] { m_label->setText(text); });
    if (m_repaintHeld)
        return;
    m_repaintHeld = true;
    QWidget *frameOwner = window();
    if (frameOwner != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = frameOwner;
        frameOwner->installEventFilter(this);
    }
    m_heldLimit.start(gapLeftMs() + heldRepaintMs);
}

int StatusReadout::gapLeftMs() const
{
    if (!m_sinceRepaint.isValid())
        return 0;
    return static_cast<int>(std::max<qint64>(0, repaintGapMs - m_sinceRepaint.elapsed()));
}

bool StatusReadout::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window paints its frame: what is marked now is painted in the same frame.
    if (event->type() == QEvent::UpdateRequest && watched == m_watchedWindow && m_repaintHeld &&
        gapLeftMs() == 0)
        repaintHeld();
    return QWidget::eventFilter(watched, event);
}

void StatusReadout::repaintHeld()
{
    m_heldLimit.stop();
    if (!m_repaintHeld)
        return;
    m_repaintHeld = false;
    m_sinceRepaint.start();
    m_label->update();
}

void StatusReadout::makeRoom()
{
    m_measure.stop();
    const QSize needed = m_label->sizeHint();
    const QSize grown(m_mode == Width::FitText ? std::max(m_hint.width(), needed.width())
                                               : m_hint.width(),
                      std::max(m_hint.height(), needed.height()));
    if (grown != m_hint) {
        m_hint = grown;
        updateGeometry();
    }
}

void StatusReadout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
}
