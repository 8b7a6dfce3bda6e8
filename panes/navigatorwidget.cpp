#include "panes/navigatorwidget.h"

#include "look/brandimages.h"
#include "look/iconpainter.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString accountPrefix = QStringLiteral("account:");
const QString indicatorPrefix = QStringLiteral("indicator:");
const QString expertPrefix = QStringLiteral("expert:");

void setWeight(QTreeWidgetItem *item, int weight)
{
    QFont font = item->font(0);
    font.setWeight(static_cast<QFont::Weight>(weight));
    item->setFont(0, font);
}

} // namespace

NavigatorWidget::NavigatorWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(14);
    m_tree->setAccessibleName(tr("Navigator"));
    // Long account names keep their start and their balance; the tooltip has them whole.
    m_tree->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_tree, 1);

    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_tabs->addTab(tr("Common"));
    m_tabs->addTab(tr("Favorites"));
    layout->addWidget(m_tabs, 0);

    auto *root = new QTreeWidgetItem(m_tree, QStringList{tr("Korvane Terminal")});
    root->setIcon(0, appIcon());

    m_accounts = new QTreeWidgetItem(root, QStringList{tr("Accounts")});
    m_accounts->setIcon(0, themedIcon(iconNavigator));

    auto *indicators = new QTreeWidgetItem(root, QStringList{tr("Indicators")});
    indicators->setIcon(0, themedIcon(iconIndicators));
    const QList<QPair<QString, QString>> kinds{
        {tr("Moving Average"), QStringLiteral("sma")},
        {tr("Exponential MA"), QStringLiteral("ema")},
        {tr("Relative Strength Index"), QStringLiteral("rsi")}};
    for (const auto &[label, kind] : kinds) {
        auto *item = new QTreeWidgetItem(indicators, QStringList{label});
        item->setData(0, Qt::UserRole, QString(indicatorPrefix + kind));
        item->setIcon(0, themedIcon(iconLine));
    }

    m_experts = new QTreeWidgetItem(root, QStringList{tr("Expert Advisors")});
    m_experts->setIcon(0, themedIcon(iconExperts));
    setExperts({});

    root->setExpanded(true);
    m_accounts->setExpanded(true);
    indicators->setExpanded(true);
    m_experts->setExpanded(true);

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { onItemDoubleClicked(item); });
    m_tree->installEventFilter(this);
}

bool NavigatorWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Enter does what a double click does. Not through the tree's activation, which some
    // desktops give a single click.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            onItemDoubleClicked(m_tree->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

NavigatorWidget::~NavigatorWidget() = default;

QString NavigatorWidget::accountEntryText(const AccountRecord &account)
{
    return tr("%1  (%2)").arg(account.label(), QString::number(account.balance, 'f', 0));
}

void NavigatorWidget::setAccounts(const QList<AccountRecord> &accounts)
{
    qDeleteAll(m_accounts->takeChildren());
    for (const AccountRecord &account : accounts) {
        const QString &id = account.id;
        auto *item = new QTreeWidgetItem(m_accounts, QStringList{accountEntryText(account)});
        item->setData(0, Qt::UserRole, QString(accountPrefix + id));
        item->setToolTip(0, item->text(0));
        item->setIcon(0, themedIcon(iconMarketWatch));
        if (!m_activeAccountId.isEmpty() && id == m_activeAccountId)
            setWeight(item, QFont::Bold);
    }
    m_accounts->setExpanded(true);
}

void NavigatorWidget::setActiveAccount(const QString &accountId)
{
    m_activeAccountId = accountId;
    const QString key = accountPrefix + accountId;
    for (int i = 0; i < m_accounts->childCount(); ++i) {
        QTreeWidgetItem *item = m_accounts->child(i);
        const bool active = !accountId.isEmpty() && item->data(0, Qt::UserRole).toString() == key;
        setWeight(item, active ? QFont::Bold : QFont::Normal);
    }
}

void NavigatorWidget::setExperts(const QStringList &paths)
{
    // The list follows the folder while the trader works in the tree: the entry under the
    // keyboard stays current when it is still there, else the branch does.
    const QTreeWidgetItem *current = m_tree->currentItem();
    while (current && current != m_experts && current->parent() && current->parent() != m_experts)
        current = current->parent();
    const bool wasCurrent = current && (current == m_experts || current->parent() == m_experts);
    const QString currentKey =
        wasCurrent && current != m_experts ? current->data(0, Qt::UserRole).toString() : QString();
    qDeleteAll(m_experts->takeChildren());
    if (paths.isEmpty()) {
        auto *placeholder = new QTreeWidgetItem(m_experts, QStringList{tr("(none installed)")});
        placeholder->setDisabled(true);
    }
    for (const QString &path : paths) {
        auto *item =
            new QTreeWidgetItem(m_experts, QStringList{QFileInfo(path).completeBaseName()});
        item->setData(0, Qt::UserRole, QString(expertPrefix + path));
        item->setIcon(0, themedIcon(iconExperts));
        item->setToolTip(0, tr("Double-click to attach to the active chart"));
    }
    m_experts->setExpanded(true);
    showRunningExperts();
    if (wasCurrent) {
        QTreeWidgetItem *again = m_experts;
        for (int i = 0; i < m_experts->childCount() && !currentKey.isEmpty(); ++i) {
            if (m_experts->child(i)->data(0, Qt::UserRole).toString() == currentKey)
                again = m_experts->child(i);
        }
        m_tree->setCurrentItem(again);
    }
}

void NavigatorWidget::setRunningExperts(const QHash<QString, QStringList> &chartsByPath)
{
    m_runningExperts = chartsByPath;
    showRunningExperts();
}

void NavigatorWidget::showRunningExperts()
{
    for (int i = 0; i < m_experts->childCount(); ++i) {
        QTreeWidgetItem *item = m_experts->child(i);
        qDeleteAll(item->takeChildren());
        const QString key = item->data(0, Qt::UserRole).toString();
        if (!key.startsWith(expertPrefix))
            continue;
        const QStringList charts = m_runningExperts.value(key.mid(expertPrefix.size()));
        for (const QString &chart : charts) {
            auto *child = new QTreeWidgetItem(item, QStringList{chart});
            child->setToolTip(0, tr("Runs on this chart"));
        }
        item->setExpanded(!charts.isEmpty());
    }
    // A double-click that attached the expert goes on to toggle the entry it just expanded;
    // expand it again once that has happened.
    QTimer::singleShot(0, this, [this] {
        for (int i = 0; i < m_experts->childCount(); ++i) {
            if (m_experts->child(i)->childCount() > 0)
                m_experts->child(i)->setExpanded(true);
        }
    });
}

void NavigatorWidget::onItemDoubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString key = item->data(0, Qt::UserRole).toString();
    if (key.startsWith(accountPrefix))
        emit accountActivated(key.mid(accountPrefix.size()));
    else if (key.startsWith(indicatorPrefix))
        emit indicatorActivated(key.mid(indicatorPrefix.size()));
    else if (key.startsWith(expertPrefix))
        emit expertActivated(key.mid(expertPrefix.size()));
}
