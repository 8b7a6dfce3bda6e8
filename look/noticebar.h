#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QTimer;
class QVBoxLayout;

// Notices over a window's content, one line each: an account that ended, what changed while
// the feed was down, why an order was refused. A notice stays until the trader dismisses it or,
// when it is a passing one, for a few seconds; one of the same key replaces it. Each is
// announced to screen readers as it appears, and its dismiss button is reached with Tab. The
// bar takes no room while it holds none.
class NoticeBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeBar)

public:
    enum class Tone
    {
        Information,
        Warning,
        Critical,
    };

    // How long a passing notice stays.
    static constexpr int passingMs = 8000;

    explicit NoticeBar(QWidget *parent = nullptr);
    ~NoticeBar() override;

    // Shows a notice under a key, replacing the one of that key; timeoutMs 0 keeps it until it
    // is dismissed.
    void showNotice(const QString &key, const QString &text, Tone tone, int timeoutMs = 0);
    void dismiss(const QString &key);
    void clear();
    // The texts shown, oldest first.
    QStringList texts() const;
    QString text(const QString &key) const;
    QLabel *label(const QString &key) const;

signals:
    // A notice came or went.
    void noticesChanged();

private:
    struct Entry
    {
        QWidget *row = nullptr; // owns the label, the button and the timer
        QLabel *label = nullptr;
        QTimer *timer = nullptr;
    };
    void remove(const QString &key);

    QVBoxLayout *m_layout = nullptr;
    QStringList m_order;
    QHash<QString, Entry> m_entries;
};
