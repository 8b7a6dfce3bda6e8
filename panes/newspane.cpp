#include "panes/newspane.h"

#include "look/palette.h"
#include "look/traynotifier.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "trading/panetext.h"

#include <QHeaderView>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

NewsPane::NewsPane(ApiClient *api, QSystemTrayIcon *trayIcon, QWidget *parent)
    : QWidget(parent), m_api(api), m_tray(trayIcon)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({tr("Time"), tr("Currency"), tr("Impact"), tr("Event"), tr("In")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_list->setColumnWidth(0, 130);
    m_list->setColumnWidth(1, 70);
    m_list->setColumnWidth(2, 70);
    layout->addWidget(m_list);

    m_timer = new QTimer(this);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &NewsPane::refresh);
    m_timer->start();
}

NewsPane::~NewsPane() = default;

void NewsPane::refresh()
{
    if (!m_api)
        return;
    m_api->get(ApiPaths::upcomingNews(), this,
               [this](const QJsonDocument &document, const QString &error) {
                   // A failed poll keeps the last list; the next tick tries again.
                   if (!error.isEmpty())
                       return;
                   const NewsCalendar calendar = NewsCalendar::read(document, defaultNotifyMinutes);
                   showEvents(calendar.events, calendar.notifyMinutes);
               });
}

void NewsPane::showEvents(const QList<NewsCalendar::Event> &events, int notifyMin)
{
    m_list->clear();
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QList<QTreeWidgetItem *> items;
    items.reserve(events.size());
    for (const NewsCalendar::Event &event : events) {
        const QDateTime time = parseTimestamp(event.eventTime);
        const int minutes = event.minutesUntil;
        const QString &impact = event.impact;
        const QString &currency = event.currency;
        const QString &title = event.title;

        auto *item = new QTreeWidgetItem(QStringList{
            time.isValid() ? english.toString(time.toLocalTime(), QStringLiteral("ddd HH:mm"))
                           : QString(),
            currency,
            impact,
            title,
            PaneText::newsInText(minutes),
        });
        item->setForeground(2, QColor(Palette::impactColorName(impact)));
        items.append(item);

        if (impact.toUpper() != u"HIGH" || minutes < 0 || minutes > notifyMin)
            continue;
        // Events without an id are told apart by what they show, so that one id-less event does
        // not silence every other one.
        QString key = event.id;
        if (key.isEmpty())
            key = u"\x1f" % event.eventTime % u'\x1f' % currency % u'\x1f' % title;
        if (m_notifiedIds.contains(key))
            continue;
        m_notifiedIds.insert(key);
        if (m_tray)
            // One arg() call for both, so that a "%2" in the title stays text.
            TrayNotifier::show(m_tray, tr("Upcoming News — %1").arg(currency),
                               tr("%1 in %2 minutes").arg(title, QString::number(minutes)),
                               QSystemTrayIcon::Warning, notificationMs);
    }
    m_list->addTopLevelItems(items);
}
