#include "panes/navigatorwidget.h"

#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

QJsonObject account(const QString &id, const QJsonObject &fields)
{
    QJsonObject record = fields;
    record.insert(QStringLiteral("id"), id);
    return record;
}

QJsonObject plan(const QString &name, int steps = -1)
{
    QJsonObject object{{QStringLiteral("name"), name}};
    if (steps >= 0)
        object.insert(QStringLiteral("steps"), steps);
    return object;
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fixedTree();
    void accountEntries_data();
    void accountEntries();
    void activeAccountIsBold();
    void experts();
    void doubleClicks_data();
    void doubleClicks();
    void attachingDoubleClickLeavesTheChartsShown();
    void listFollowingTheFolderKeepsTheCurrentEntry_data();
    void listFollowingTheFolderKeepsTheCurrentEntry();

private:
    TestEnv m_env;
    std::unique_ptr<NavigatorWidget> m_nav;
};

void TestNavigator::init()
{
    m_nav = std::make_unique<NavigatorWidget>();
}

void TestNavigator::fixedTree()
{
    QTreeWidget *tree = m_nav->tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Korvane Terminal"));
    QCOMPARE(root->childCount(), 3);
    QCOMPARE(root->child(1)->text(0), QStringLiteral("Indicators"));
    QCOMPARE(root->child(1)->child(2)->data(0, Qt::UserRole).toString(),
             QStringLiteral("indicator:rsi"));
    QCOMPARE(m_nav->expertsItem()->child(0)->text(0), QStringLiteral("(none installed)"));
    QVERIFY(m_nav->expertsItem()->child(0)->isDisabled());
    QVERIFY(root->isExpanded() && m_nav->accountsItem()->isExpanded() &&
            root->child(1)->isExpanded());
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->indentation(), 14);
}

void TestNavigator::accountEntries_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("wallet") << account(QStringLiteral("w"),
                                       {{QStringLiteral("isWallet"), true},
                                        {QStringLiteral("type"), QStringLiteral("DEMO")},
                                        {QStringLiteral("Plan"), plan(QStringLiteral("Pro"))},
                                        {QStringLiteral("balance"), 250}})
                            << QStringLiteral("Real  (250)");
    QTest::newRow("demo") << account(QStringLiteral("d"),
                                     {{QStringLiteral("type"), QStringLiteral("DEMO")},
                                      {QStringLiteral("balance"), QStringLiteral("10000")}})
                          << QStringLiteral("Demo  (10000)");
    QTest::newRow("two-step challenge, phase beyond steps")
        << account(QStringLiteral("c"), {{QStringLiteral("Plan"), plan(QStringLiteral("Pro"), 2)},
                                         {QStringLiteral("phase"), 3},
                                         {QStringLiteral("balance"), 99.6}})
        << QStringLiteral("Pro — Challenge 2/2  (100)");
    QTest::newRow("one-step challenge")
        << account(QStringLiteral("c1"), {{QStringLiteral("Plan"), plan(QStringLiteral("Pro"), 1)}})
        << QStringLiteral("Pro — Challenge  (0)");
    QTest::newRow("funded without plan name")
        << account(QStringLiteral("f"),
                   {{QStringLiteral("isFunded"), true}, {QStringLiteral("balance"), 5e4}})
        << QStringLiteral("Account — Funded  (50000)");
}

void TestNavigator::accountEntries()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, text);
    m_nav->setAccounts(AccountRecord::readAll(QJsonArray{record}));
    const QTreeWidgetItem *item = m_nav->accountsItem()->child(0);
    QCOMPARE(item->text(0), text);
    QCOMPARE(item->data(0, Qt::UserRole).toString(),
             QString(u"account:" + record.value(QStringLiteral("id")).toString()));
}

void TestNavigator::activeAccountIsBold()
{
    const QJsonArray accounts{account(QStringLiteral("a"), {}), account(QStringLiteral("b"), {})};
    m_nav->setAccounts(AccountRecord::readAll(accounts));
    m_nav->setActiveAccount(QStringLiteral("b"));
    QTreeWidgetItem *branch = m_nav->accountsItem();
    QCOMPARE(branch->child(0)->font(0).weight(), QFont::Normal);
    QCOMPARE(branch->child(1)->font(0).weight(), QFont::Bold);
    // A rebuilt branch keeps the mark.
    m_nav->setAccounts(AccountRecord::readAll(accounts));
    QCOMPARE(branch->childCount(), 2);
    QCOMPARE(branch->child(1)->font(0).weight(), QFont::Bold);
    m_nav->setActiveAccount(QStringLiteral("unknown"));
    QCOMPARE(branch->child(0)->font(0).weight(), QFont::Normal);
    QCOMPARE(branch->child(1)->font(0).weight(), QFont::Normal);
}

void TestNavigator::experts()
{
    m_nav->setExperts(
        {QStringLiteral("/home/u/Experts/MA_Cross.js"), QStringLiteral("/x/trend.old.js")});
    QTreeWidgetItem *branch = m_nav->expertsItem();
    QCOMPARE(branch->childCount(), 2);
    QCOMPARE(branch->child(0)->text(0), QStringLiteral("MA_Cross"));
    QCOMPARE(branch->child(1)->text(0), QStringLiteral("trend.old"));
    QCOMPARE(branch->child(1)->data(0, Qt::UserRole).toString(),
             QStringLiteral("expert:/x/trend.old.js"));
    QCOMPARE(branch->child(0)->toolTip(0),
             QStringLiteral("Double-click to attach to the active chart"));

    // Where each expert runs, under its entry; kept when the list is rebuilt.
    m_nav->setRunningExperts(
        {{QStringLiteral("/x/trend.old.js"),
          {QStringLiteral("EURUSD,H1"), QStringLiteral("GBPUSD,M5 (stopped)")}}});
    QCOMPARE(branch->child(0)->childCount(), 0);
    QCOMPARE(branch->child(1)->childCount(), 2);
    QCOMPARE(branch->child(1)->child(1)->text(0), QStringLiteral("GBPUSD,M5 (stopped)"));
    QVERIFY(branch->child(1)->isExpanded());
    m_nav->setExperts({QStringLiteral("/x/trend.old.js")});
    QCOMPARE(branch->child(0)->childCount(), 2);
    m_nav->setRunningExperts({});
    QCOMPARE(branch->child(0)->childCount(), 0);

    m_nav->setExperts({});
    QCOMPARE(branch->childCount(), 1);
    QCOMPARE(branch->child(0)->text(0), QStringLiteral("(none installed)"));
}

void TestNavigator::doubleClicks_data()
{
    QTest::addColumn<QString>("path"); // child indexes from the root, "" for the root itself
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("key"); // 0: a double-click, else the key pressed on the entry
    const struct
    {
        const char *name;
        int key;
    } gestures[] = {{"double-click", 0}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    for (const auto &gesture : gestures) {
        const auto row = [&gesture](const char *entry) -> QTestData & {
            return QTest::addRow("%s, %s", entry, gesture.name);
        };
        row("account") << "0/1"
                       << "account"
                       << "acc-2" << gesture.key;
        row("indicator") << "1/1"
                         << "indicator"
                         << "ema" << gesture.key;
        row("expert") << "2/0"
                      << "expert"
                      << "/e/RSI_Reversal.js" << gesture.key;
        row("chart an expert runs on") << "2/0/0"
                                       << ""
                                       << "" << gesture.key;
        row("root") << ""
                    << ""
                    << "" << gesture.key;
        row("branch") << "1"
                      << ""
                      << "" << gesture.key;
    }
}

void TestNavigator::doubleClicks()
{
    QFETCH(QString, path);
    QFETCH(QString, signal);
    QFETCH(QString, argument);
    QFETCH(int, key);
    m_nav->setAccounts(AccountRecord::readAll(
        QJsonArray{account(QStringLiteral("acc-1"), {}), account(QStringLiteral("acc-2"), {})}));
    m_nav->setExperts({QStringLiteral("/e/RSI_Reversal.js")});
    m_nav->setRunningExperts(
        {{QStringLiteral("/e/RSI_Reversal.js"), {QStringLiteral("EURUSD,H1")}}});
    m_nav->resize(260, 400);
    m_nav->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));

    QTreeWidgetItem *item = m_nav->tree()->topLevelItem(0);
    for (const QString &step : path.split(u'/', Qt::SkipEmptyParts))
        item = item->child(step.toInt());
    QSignalSpy accounts(m_nav.get(), &NavigatorWidget::accountActivated);
    QSignalSpy indicators(m_nav.get(), &NavigatorWidget::indicatorActivated);
    QSignalSpy experts(m_nav.get(), &NavigatorWidget::expertActivated);
    if (key == 0) {
        QTest::mouseClick(m_nav->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m_nav->tree()->visualItemRect(item).center());
        QTest::mouseDClick(m_nav->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           m_nav->tree()->visualItemRect(item).center());
    } else {
        m_nav->tree()->setCurrentItem(item);
        QTest::keyClick(m_nav->tree(), static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(accounts.size() + indicators.size() + experts.size(), signal.isEmpty() ? 0 : 1);
    QSignalSpy *fired = signal == u"account"     ? &accounts
                        : signal == u"indicator" ? &indicators
                                                 : &experts;
    if (!signal.isEmpty())
        QCOMPARE(fired->at(0).at(0).toString(), argument);
}

// The main window answers an expert's double-click by listing its chart under it; the tree's
// own double-click handling must not fold that away again.
void TestNavigator::attachingDoubleClickLeavesTheChartsShown()
{
    const QString path = QStringLiteral("/e/MA_Cross.js");
    m_nav->setExperts({path});
    connect(m_nav.get(), &NavigatorWidget::expertActivated, m_nav.get(), [this](const QString &p) {
        m_nav->setRunningExperts({{p, {QStringLiteral("EURUSD,H1")}}});
    });
    m_nav->resize(260, 400);
    m_nav->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));
    QTreeWidgetItem *entry = m_nav->expertsItem()->child(0);
    const QPoint at = m_nav->tree()->visualItemRect(entry).center();
    QTest::mouseClick(m_nav->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(m_nav->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(entry->childCount(), 1);
    QTRY_VERIFY(entry->isExpanded());
    QTest::qWait(50);
    QVERIFY(entry->isExpanded());
}

// The list is rebuilt whenever the Experts folder changes, perhaps while the trader walks the
// tree with the keyboard: the current entry must not jump away.
void TestNavigator::listFollowingTheFolderKeepsTheCurrentEntry_data()
{
    QTest::addColumn<QString>("current"); // the entry's text; "branch": the branch itself
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("currentAfter");
    const QString a = QStringLiteral("/e/A.js");
    const QString b = QStringLiteral("/e/B.js");
    const QString c = QStringLiteral("/e/C.js");
    QTest::newRow("an entry still listed") << "B" << QStringList{a, b, c} << "B";
    QTest::newRow("a chart under an entry") << "EURUSD,H1" << QStringList{a, b} << "B";
    QTest::newRow("an entry gone") << "B" << QStringList{a} << "Expert Advisors";
    QTest::newRow("the branch") << "Expert Advisors" << QStringList{} << "Expert Advisors";
    QTest::newRow("elsewhere in the tree") << "Accounts" << QStringList{c} << "Accounts";
}

void TestNavigator::listFollowingTheFolderKeepsTheCurrentEntry()
{
    QFETCH(QString, current);
    QFETCH(QStringList, after);
    QFETCH(QString, currentAfter);
    m_nav->setExperts({QStringLiteral("/e/A.js"), QStringLiteral("/e/B.js")});
    m_nav->setRunningExperts({{QStringLiteral("/e/B.js"), {QStringLiteral("EURUSD,H1")}}});
    const auto found = m_nav->tree()->findItems(current, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    m_nav->tree()->setCurrentItem(found.first());
    m_nav->setExperts(after);
    QVERIFY(m_nav->tree()->currentItem());
    QCOMPARE(m_nav->tree()->currentItem()->text(0), currentAfter);
}

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
