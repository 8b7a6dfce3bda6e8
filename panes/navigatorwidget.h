#pragma once

#include "net/accountrecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

// The tree of the user's accounts, the chart indicators on offer and the installed Expert
// Advisors. A double-click (or Enter) asks the owner to switch account, add an indicator or attach
// an expert; the pane itself keeps nothing but its tree.
class NavigatorWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigatorWidget)

public:
    explicit NavigatorWidget(QWidget *parent = nullptr);
    ~NavigatorWidget() override;

    QTreeWidget *tree() const { return m_tree; }
    QTreeWidgetItem *accountsItem() const { return m_accounts; }
    QTreeWidgetItem *expertsItem() const { return m_experts; }

    // The entry text of an account: its label and its balance, "Demo  (10000)".
    static QString accountEntryText(const AccountRecord &account);

public slots:
    void setAccounts(const QList<AccountRecord> &accounts);
    void setActiveAccount(const QString &accountId);
    void setExperts(const QStringList &paths);
    // The charts each expert runs on, by script path ("EURUSD,H1"), shown under its entry.
    void setRunningExperts(const QHash<QString, QStringList> &chartsByPath);

signals:
    void accountActivated(const QString &accountId);
    void indicatorActivated(const QString &kind);
    void expertActivated(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onItemDoubleClicked(QTreeWidgetItem *item);
    void showRunningExperts();

    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_accounts = nullptr;
    QTreeWidgetItem *m_experts = nullptr;
    QString m_activeAccountId;
    QHash<QString, QStringList> m_runningExperts;
    QTabBar *m_tabs = nullptr;
};
