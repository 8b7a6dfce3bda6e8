#pragma once

#include "net/pricequotes.h"
#include "trading/pricealert.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;

// The user's price alerts: a list in the Toolbox, checked against every prices message; a
// firing alert plays the fill sound and shows a tray notification. Stored under "alerts".
class AlertsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlertsPane)

public:
    static constexpr int notificationMs = 12000;

    explicit AlertsPane(QSystemTrayIcon *trayIcon, QWidget *parent = nullptr);
    ~AlertsPane() override;

    // Names offered by the New Alert dialog, already sorted by the owner.
    void setSymbolNames(const QStringList &names);
    QStringList symbolNames() const { return m_symbolNames; }

    const QList<PriceAlert> &alerts() const { return m_alerts; }
    // Appends an active alert and stores the list: what an accepted New Alert dialog does.
    // Returns false (and changes nothing) for an empty symbol or a price not above 0.
    bool appendAlert(const QString &symbol, bool above, double price);
    // Removes the alert at a list index and stores the list; false for an invalid index.
    bool removeAlert(int index);

    QTreeWidget *list() const { return m_list; }
    QLabel *storageNotice() const { return m_notice; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }

public slots:
    // The feed's checked prices.
    void onQuotes(const PriceQuotes &quotes);
    void addAlert();
    void deleteAlert();

private:
    void loadAlerts();
    void saveAlerts();
    void refreshTable();
    void indexActiveAlerts();

    QPointer<QSystemTrayIcon> m_tray;
    QStringList m_symbolNames;
    QList<PriceAlert> m_alerts;
    // Symbol to the list positions of its active alerts, so a prices message is checked by its
    // own symbols rather than by every alert.
    QHash<QString, QList<qsizetype>> m_activeBySymbol;
    QTreeWidget *m_list = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    // The stored text when it could not be read, kept until a save would replace it.
    QString m_unreadableText;
};
