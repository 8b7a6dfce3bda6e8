// The Journal's and Experts tab's log: bounded in lines and in text, and readable through the
// accessibility tree and the keyboard.
#include "panes/logmodel.h"
#include "panes/logview.h"
#include "panes/terminalpane.h"

#include "testenv.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

class TestLogView final : public QObject
{
    Q_OBJECT

private slots:
    void oldestLinesAreDropped();
    void overlongTextsAreShortened();
    void currentLineFollowsDrops();
    void accessibilityTreeHoldsTheNewestLine();
    void keysMoveTheCurrentLine();

private:
    TestEnv m_env;
};

void TestLogView::oldestLinesAreDropped()
{
    LogModel model;
    QCOMPARE(model.maxLines(), LogModel::defaultMaxLines);
    model.setMaxLines(5);
    for (int i = 0; i < 8; ++i)
        model.append({QStringLiteral("t"), QStringLiteral("Network"), QString::number(i)});
    QCOMPARE(model.lineCount(), 5);
    QCOMPARE(model.line(0).message, QStringLiteral("3"));
    QCOMPARE(model.line(4).message, QStringLiteral("7"));
    QCOMPARE(model.rowCount(), 5);
    model.setMaxLines(2);
    QCOMPARE(model.lineCount(), 2);
    QCOMPARE(model.line(0).message, QStringLiteral("6"));
}

void TestLogView::overlongTextsAreShortened()
{
    LogModel model;
    // A server that sends ids of 60 000 characters must not grow the log by as much per line.
    const QString id(60000, u'x');
    model.append({QStringLiteral("t"), QString(500, u's'), u"Account " + id + u" updated"});
    const LogModel::Line &line = model.line(0);
    QCOMPARE(line.message.size(), LogModel::maxMessageChars);
    QVERIFY(line.message.startsWith(u"Account xxx"));
    QVERIFY(line.message.endsWith(u'…'));
    QCOMPARE(line.source.size(), LogModel::maxSourceChars);
    // A cut never splits a character made of two code units.
    QString emoji;
    while (emoji.size() < LogModel::maxMessageChars + 10)
        emoji += QStringLiteral("\U0001F600");
    model.append({QStringLiteral("t"), QStringLiteral("Expert"), emoji});
    const QString kept = model.line(1).message;
    QVERIFY(!kept.at(kept.size() - 2).isHighSurrogate());
    // Short texts stay as they are.
    model.append({QStringLiteral("t"), QStringLiteral("Trade"), QStringLiteral("Order placed")});
    QCOMPARE(model.line(2).message, QStringLiteral("Order placed"));
}

void TestLogView::currentLineFollowsDrops()
{
    LogModel model;
    model.setMaxLines(50);
    LogView view(&model);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 50; ++i)
        model.append({QStringLiteral("t"), QStringLiteral("Network"), QString::number(i)});
    view.setCurrentLine(10);
    view.verticalScrollBar()->setValue(5);
    model.append({QStringLiteral("t"), QStringLiteral("Network"), QStringLiteral("50")});
    // The same line stays current and in the same place on screen.
    QCOMPARE(view.currentLine(), 9);
    QCOMPARE(model.line(view.currentLine()).message, QStringLiteral("10"));
    QCOMPARE(view.firstVisibleLine(), 4);
    view.setCurrentLine(0);
    model.append({QStringLiteral("t"), QStringLiteral("Network"), QStringLiteral("51")});
    QCOMPARE(view.currentLine(), -1);
}

void TestLogView::accessibilityTreeHoldsTheNewestLine()
{
    TerminalPane pane;
    pane.resize(900, 200);
    pane.setCurrentIndex(3);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.journalView()->model()->setMaxLines(20);
    for (int i = 0; i < 30; ++i)
        pane.journal(QStringLiteral("Network"), QStringLiteral("line %1").arg(i));
    pane.journal(QStringLiteral("Trade"), QStringLiteral("Order placed"));

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(pane.journalView());
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Journal"));
    QAccessibleTableInterface *rows = table->tableInterface();
    QVERIFY(rows);
    QCOMPARE(rows->rowCount(), 20);
    QCOMPARE(rows->columnCount(), 3);
    QCOMPARE(rows->columnDescription(0), QStringLiteral("Time"));
    QCOMPARE(rows->columnDescription(2), QStringLiteral("Message"));

    // The newest line, by cell and by child, with its source and time beside it.
    QAccessibleInterface *message = rows->cellAt(19, 2);
    QVERIFY(message);
    QCOMPARE(message->role(), QAccessible::Cell);
    QCOMPARE(message->text(QAccessible::Name), QStringLiteral("Order placed"));
    QCOMPARE(rows->cellAt(19, 1)->text(QAccessible::Name), QStringLiteral("Trade"));
    QCOMPARE(rows->cellAt(19, 0)->text(QAccessible::Name), pane.journalLog()->line(19).time);
    QCOMPARE(table->childCount(), 60);
    QAccessibleInterface *last = table->child(table->childCount() - 1);
    QCOMPARE(last, message);
    QCOMPARE(table->indexOfChild(last), 59);
    QCOMPARE(last->parent(), table);
    QCOMPARE(last->tableCellInterface()->rowIndex(), 19);
    QVERIFY(!last->state().invisible);
    QVERIFY(last->rect().isValid());
    QCOMPARE(table->childAt(last->rect().center().x(), last->rect().center().y()), last);
    // An old line scrolled out of view is there too, marked off screen.
    QCOMPARE(rows->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("line 11"));
    QVERIFY(rows->cellAt(0, 2)->state().offscreen);

    // The Experts tab reads the same way.
    pane.expert(QStringLiteral("MA_Cross"), QStringLiteral("Buy signal"));
    QAccessibleInterface *experts = QAccessible::queryAccessibleInterface(pane.expertsView());
    QCOMPARE(experts->text(QAccessible::Name), QStringLiteral("Experts"));
    QCOMPARE(experts->tableInterface()->cellAt(0, 2)->text(QAccessible::Name),
             QStringLiteral("Buy signal"));
}

void TestLogView::keysMoveTheCurrentLine()
{
    LogModel model;
    for (int i = 0; i < 100; ++i)
        model.append({QStringLiteral("t"), QStringLiteral("Network"), QString::number(i)});
    LogView view(&model);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
    view.setFocus();
    view.scrollToBottom();
    QTest::keyClick(&view, Qt::Key_Up); // from nothing current: the newest line
    QCOMPARE(view.currentLine(), 99);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(view.currentLine(), 98);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.currentLine(), 0);
    QCOMPARE(view.firstVisibleLine(), 0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    QVERIFY(view.currentLine() > 1);
    QTest::keyClick(&view, Qt::Key_End);
    QCOMPARE(view.currentLine(), 99);
    QVERIFY(view.isAtBottom());
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(table->tableInterface()->isRowSelected(99));
    QCOMPARE(table->tableInterface()->selectedRows(), QList<int>{99});
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
