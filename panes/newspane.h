#pragma once

#include "net/newscalendar.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class ApiClient;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;

// The upcoming economic news of the platform, polled every two minutes, with one tray warning
// per high-impact event shortly before it starts. The server decides what is upcoming and how
// early to warn; the pane displays and announces.
class NewsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewsPane)

public:
    static constexpr int pollIntervalMs = 120000;
    static constexpr int defaultNotifyMinutes = 15;
    static constexpr int notificationMs = 15000;

    NewsPane(ApiClient *api, QSystemTrayIcon *trayIcon, QWidget *parent = nullptr);
    ~NewsPane() override;

    // Rebuilds the list from one answer's events and raises the due notifications; what every
    // successful refresh does.
    void showEvents(const QList<NewsCalendar::Event> &events, int notifyMin);

    QTreeWidget *list() const { return m_list; }
    QTimer *pollTimer() const { return m_timer; }

public slots:
    void refresh();

private:
    QPointer<ApiClient> m_api;
    QPointer<QSystemTrayIcon> m_tray;
    QTreeWidget *m_list = nullptr;
    QTimer *m_timer = nullptr;
    QSet<QString> m_notifiedIds;
};
