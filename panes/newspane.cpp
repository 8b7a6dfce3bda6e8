#include "panes/newspane.h"

#include "look/palette.h"
#include "look/traynotifier.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "trading/panetext.h"

#include <QHeaderView>
#include <QJsonObject>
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
                   const QJsonObject answer = document.object();
                   const QJsonObject settings = answer.value(QLatin1String("settings")).toObject();
                   showEvents(
                       answer.value(QLatin1String("events")).toArray(),
                       jsonInt(settings.value(QLatin1String("notifyMin")), defaultNotifyMinutes));
               });
}

void NewsPane::showEvents(const QJsonArray &events, int notifyMin)
{
    m_list->clear();
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QList<QTreeWidgetItem *> items;
    items.reserve(events.size());
    for (const QJsonValue &value : events) {
        const QJsonObject event = value.toObject();
        const QDateTime time = parseTimestamp(event.value(QLatin1String("eventTime")).toString());
        const int minutes = jsonInt(event.value(QLatin1String("minutesUntil")), 0);
        const QString impact = event.value(QLatin1String("impact")).toString();
        const QString currency = event.value(QLatin1String("currency")).toString();
        const QString title = event.value(QLatin1String("title")).toString();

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
        QString key = event.value(QLatin1String("id")).toString();
        if (key.isEmpty())
            key = u"\x1f" % event.value(QLatin1String("eventTime")).toString() % u'\x1f' %
                  currency % u'\x1f' % title;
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
