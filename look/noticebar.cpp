#include "look/noticebar.h"

#include "look/palette.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Palette::Color &toneColor(NoticeBar::Tone tone)
{
    switch (tone) {
    case NoticeBar::Tone::Critical:
        return Palette::noticeCritical;
    case NoticeBar::Tone::Warning:
        return Palette::noticeWarning;
    case NoticeBar::Tone::Information:
        break;
    }
    return Palette::noticeInformation;
}

} // namespace

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("noticeBar"));
    setAccessibleName(tr("Notices"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    hide();
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::showNotice(const QString &key, const QString &text, Tone tone, int timeoutMs)
{
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        Entry entry;
        entry.row = new QWidget(this);
        entry.row->setObjectName(u"notice-" + key);
        entry.row->setAttribute(Qt::WA_StyledBackground);
        auto *box = new QHBoxLayout(entry.row);
        box->setContentsMargins(8, 4, 4, 4);
        entry.label = new QLabel(entry.row);
        entry.label->setObjectName(QStringLiteral("noticeText"));
        // Server texts are shown as they are.
        entry.label->setTextFormat(Qt::PlainText);
        entry.label->setWordWrap(true);
        // Reached and read with the keyboard, not only by the pointer.
        entry.label->setTextInteractionFlags(Qt::TextSelectableByKeyboard |
                                             Qt::TextSelectableByMouse);
        entry.label->setFocusPolicy(Qt::TabFocus);
        auto *close = new QToolButton(entry.row);
        close->setObjectName(QStringLiteral("noticeDismiss"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        close->setToolTip(tr("Dismiss"));
        close->setAccessibleName(tr("Dismiss"));
        close->setFocusPolicy(Qt::TabFocus);
        box->addWidget(entry.label, 1);
        box->addWidget(close, 0, Qt::AlignTop);
        entry.timer = new QTimer(entry.row);
        entry.timer->setSingleShot(true);
        connect(entry.timer, &QTimer::timeout, this, [this, key] { remove(key); });
        connect(close, &QToolButton::clicked, this, [this, key] { remove(key); });
        m_layout->addWidget(entry.row);
        found = m_entries.insert(key, entry);
        m_order.append(key);
    } else {
        // The newest notice of a key comes last, where the eye goes.
        m_order.removeAll(key);
        m_order.append(key);
        m_layout->removeWidget(found->row);
        m_layout->addWidget(found->row);
    }
    const QString colour = toneColor(tone).name();
    found->row->setStyleSheet(u"QWidget#notice-" + key + u"{background:" + colour +
                              u";}QLabel,QToolButton{color:" + Palette::noticeText.name() +
                              u";background:transparent;border:none;}");
    found->label->setText(text);
    found->label->setAccessibleName(text);
    if (timeoutMs > 0)
        found->timer->start(timeoutMs);
    else
        found->timer->stop();
    show();
    adjustSize();
    QAccessibleEvent alert(found->label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit noticesChanged();
}

void NoticeBar::dismiss(const QString &key)
{
    remove(key);
}

void NoticeBar::clear()
{
    const QStringList keys = m_order;
    for (const QString &key : keys)
        remove(key);
}

void NoticeBar::remove(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    // Later: the button that asked may be the one going.
    m_layout->removeWidget(found->row);
    found->row->hide();
    found->row->deleteLater();
    m_entries.erase(found);
    m_order.removeAll(key);
    if (m_entries.isEmpty())
        hide();
    else
        adjustSize();
    emit noticesChanged();
}

QStringList NoticeBar::texts() const
{
    QStringList out;
    for (const QString &key : m_order)
        out.append(m_entries.value(key).label->text());
    return out;
}

QString NoticeBar::text(const QString &key) const
{
    const auto found = m_entries.constFind(key);
    return found == m_entries.cend() ? QString() : found->label->text();
}

QLabel *NoticeBar::label(const QString &key) const
{
    return m_entries.value(key).label;
}
