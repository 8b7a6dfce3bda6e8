#include "ui/statusreadout.h"

#include <QLabel>
#include <QResizeEvent>

StatusReadout::StatusReadout(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

StatusReadout::~StatusReadout() = default;

QSize StatusReadout::sizeHint() const
{
    // As tall as a line of text, whatever the text: the bar's height never follows it.
    return QSize(0, fontMetrics().height());
}

QSize StatusReadout::minimumSizeHint() const
{
    return sizeHint();
}

void StatusReadout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
}
