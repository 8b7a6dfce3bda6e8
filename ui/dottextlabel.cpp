#include "ui/dottextlabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>

DotTextLabel::DotTextLabel(QWidget *parent) : QLabel(parent) {}

DotTextLabel::Parts DotTextLabel::split(const QString &richText)
{
    static const QString open = QStringLiteral("<span style='color:");
    static const QString close = QStringLiteral("'>\u25cf</span>");
    Parts parts;
    if (!richText.startsWith(open))
        return parts;
    const qsizetype end = richText.indexOf(close, open.size());
    if (end < 0)
        return parts;
    const QColor color =
        QColor::fromString(QStringView(richText).sliced(open.size(), end - open.size()));
    if (!color.isValid())
        return parts;
    // Plain after the dot, but for the escapes QString::toHtmlEscaped writes; anything else
    // is markup the label lays out itself.
    static const std::array<std::pair<QLatin1StringView, QChar>, 4> escapes{
        {{QLatin1StringView("&lt;"), u'<'},
         {QLatin1StringView("&gt;"), u'>'},
         {QLatin1StringView("&quot;"), u'"'},
         {QLatin1StringView("&amp;"), u'&'}}};
    const QStringView rest = QStringView(richText).sliced(end + close.size());
    QString plain;
    plain.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == u'<' || c == u'>')
            return parts;
        if (c != u'&') {
            plain.append(c);
            continue;
        }
        const auto known = std::find_if(escapes.cbegin(), escapes.cend(), [&](const auto &e) {
            return rest.sliced(i).startsWith(e.first);
        });
        if (known == escapes.cend())
            return parts;
        plain.append(known->second);
        i += known->first.size() - 1;
    }
    parts.valid = true;
    parts.dot = color;
    parts.text = plain;
    return parts;
}

void DotTextLabel::paintEvent(QPaintEvent *event)
{
    if (text() != m_source) {
        m_source = text();
        m_parts = textFormat() == Qt::PlainText ? Parts() : split(m_source);
        if (m_parts.valid) {
            m_dotText = QStaticText(QStringLiteral("\u25cf"));
            m_rest = QStaticText(m_parts.text);
            for (QStaticText *prepared : {&m_dotText, &m_rest}) {
                prepared->setTextFormat(Qt::PlainText);
                prepared->prepare(QTransform(), font());
            }
        }
    }
    if (!m_parts.valid) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const qreal width = m_dotText.size().width() + m_rest.size().width();
    const qreal height = std::max(m_dotText.size().height(), m_rest.size().height());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    if (align & Qt::AlignRight)
        x = area.right() + 1 - width;
    else if (align & Qt::AlignHCenter)
        x = area.left() + (area.width() - width) / 2;
    qreal y = area.top() + (area.height() - height) / 2;
    if (align & Qt::AlignTop)
        y = area.top();
    else if (align & Qt::AlignBottom)
        y = area.bottom() + 1 - height;
    const QPointF at(std::round(x), std::round(y));
    painter.setPen(m_parts.dot);
    painter.drawStaticText(at, m_dotText);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawStaticText(at + QPointF(m_dotText.size().width(), 0), m_rest);
}
