// The main flows against the simulator with the keyboard alone: modify, close and cancel from
// the Trade list; switch account and attach an expert from the Navigator; buy with the trading
// key and close the symbol's positions after the question.

#include "ui/mainwindow.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "lines.h"
#include "look/sounds.h"
#include "net/records.h"
#include "net/traderecord.h"
#include "orders/modifydialog.h"
#include "panes/logmodel.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "simwindowtest.h"
#include "whenmodal.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

class TestKeyboardFlows : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tradeListModifyCloseCancel();
    void navigatorSwitchesAccountAndAttachesExpert();
    void tradingKeys();

private:
    QJsonObject place(const QJsonObject &extra);
    QJsonArray trades(const char *list = "open");
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void backToWindow();
    // Presses F6 until the focus is on target; false when it never gets there.
    bool f6To(QWidget *target);
    // Presses Down in a tree until its current entry's data is accepted.
    bool downTo(QTreeWidget *tree, const std::function<bool(const QTreeWidgetItem *)> &accept);
    QStringList journalFrom(qsizetype from) const;
    void showWindow();
};

void TestKeyboardFlows::initTestCase()
{
    setSoundObserver([](SoundKind) {});
}

void TestKeyboardFlows::init()
{
    startSimulator();
    m_account = accountId(1);
}

void TestKeyboardFlows::cleanup()
{
    stopSimulator();
}

QJsonObject TestKeyboardFlows::place(const QJsonObject &extra)
{
    return m_sim->placeTrade(m_token, m_account, extra);
}

QJsonArray TestKeyboardFlows::trades(const char *list)
{
    return m_sim->trades(m_token, m_account, list);
}

void TestKeyboardFlows::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    backToWindow();
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_window.get(), key, modifiers);
}

void TestKeyboardFlows::backToWindow()
{
    // The offscreen platform gives the window the focus back after a dialog only when asked,
    // as a desktop's window manager does by itself.
    if (QApplication::activeWindow() == nullptr) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
}

bool TestKeyboardFlows::f6To(QWidget *target)
{
    for (int i = 0; i < 5; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        press(Qt::Key_F6);
    }
    return QApplication::focusWidget() == target;
}

bool TestKeyboardFlows::downTo(QTreeWidget *tree,
                               const std::function<bool(const QTreeWidgetItem *)> &accept)
{
    for (int i = 0; i < 40; ++i) {
        if (tree->currentItem() && accept(tree->currentItem()))
            return true;
        press(Qt::Key_Down);
    }
    return false;
}

QStringList TestKeyboardFlows::journalFrom(qsizetype from) const
{
    return lines(m_window->terminalPane()->journalLog(), from);
}

void TestKeyboardFlows::showWindow()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestKeyboardFlows::tradeListModifyCloseCancel()
{
    place({});
    place({{u"orderKind"_qs, u"BUY_LIMIT"_qs}, {u"pendingPrice"_qs, 0.5}});
    const QJsonObject position = trades().at(0).toObject();
    const double stop =
        std::round((jsonNumber(position.value(u"entryPrice"_qs)) - 0.01) * 1e5) / 1e5;
    startSession();
    showWindow();
    QTreeWidget *list = m_window->terminalPane()->tradeList();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 5000);
    const qsizetype from = m_window->terminalPane()->journalLog()->lineCount();
    const auto isPosition = [](const QTreeWidgetItem *item) {
        return !item->data(0, Qt::UserRole).value<TradeRecord>().isPending();
    };

    // Enter on the position: the modify dialog, a stop typed, Enter sends it.
    QVERIFY(f6To(list));
    QVERIFY(downTo(list, isPosition));
    QString dialogTitle;
    whenModal<ModifyDialog>([&dialogTitle, stop](ModifyDialog *dialog) {
        dialogTitle = dialog->windowTitle();
        QWidget *field = QApplication::focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::number(stop, 'f', 5));
        QTest::keyClick(field, Qt::Key_Return);
    });
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialogTitle.isEmpty(), 5000);
    QCOMPARE(dialogTitle, u"Modify Order"_qs);
    QTRY_VERIFY2_WITH_TIMEOUT(journalFrom(from).contains(u"Trade: Order modified"_qs),
                              qPrintable(journalFrom(from).join(u" | ")), 5000);
    QCOMPARE(jsonNumber(trades().at(0).toObject().value(u"stopLoss"_qs)), stop);

    // Delete on the position: the question, answered with its Yes key. The list has the focus
    // again, its rows rebuilt.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 5000);
    backToWindow();
    QVERIFY(downTo(list, isPosition));
    QVERIFY(list->hasFocus());
    QString question;
    whenModal<QMessageBox>([&question](QMessageBox *box) {
        question = box->text();
        QTest::keyClick(box, Qt::Key_Y);
    });
    press(Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(journalFrom(from).contains(u"Trade: Position closed"_qs), 5000);
    QVERIFY(question.startsWith(u"Close position buy 0.10 EURUSD"_qs));
    QCOMPARE(trades().size(), 0);

    // Delete on the pending order cancels it without a question.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 5000);
    backToWindow();
    QVERIFY(downTo(list, [](const QTreeWidgetItem *) { return true; }));
    QVERIFY(list->hasFocus());
    press(Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(journalFrom(from).contains(u"Trade: Pending order cancelled"_qs),
                             5000);
    QCOMPARE(trades("pending").size(), 0);
}

void TestKeyboardFlows::navigatorSwitchesAccountAndAttachesExpert()
{
    startSession();
    showWindow();
    const QString other = accountId(2);
    QVERIFY(!other.isEmpty() && other != m_window->currentAccountId());
    // The first hello opens a chart for the expert.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->activeChart() != nullptr, 10000);
    QTreeWidget *tree = m_window->navigator()->tree();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->navigator()->accountsItem()->childCount() > 2, 5000);

    QVERIFY(f6To(tree));
    QVERIFY(downTo(tree, [&other](const QTreeWidgetItem *item) {
        return item->data(0, Qt::UserRole).toString() == u"account:"_qs + other;
    }));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentAccountId(), other, 5000);

    const LogModel *experts = m_window->terminalPane()->expertsLog();
    const qsizetype from = experts->lineCount();
    QVERIFY(downTo(tree, [](const QTreeWidgetItem *item) {
        return item->data(0, Qt::UserRole).toString().endsWith(u"/MA_Cross.js"_qs);
    }));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->activeChart()->hasExpert(), 5000);
    QVERIFY(lines(experts, from).filter(u"Attached to "_qs).size() == 1);
}

void TestKeyboardFlows::tradingKeys()
{
    startSession();
    showWindow();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->activeChart() != nullptr, 10000);
    ChartWindow *chart = m_window->activeChart();
    const QString symbol = chart->symbol();
    QTRY_VERIFY_WITH_TIMEOUT(chart->bid() > 0, 10000);
    chart->oneClickPanel()->lotsBox()->setValue(0.2);
    QVERIFY(f6To(chart->chart()));

    press(Qt::Key_B, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(trades().size(), 1, 5000);
    const QJsonObject bought = trades().at(0).toObject();
    QCOMPARE(bought.value(u"symbol"_qs).toString(), symbol);
    QCOMPARE(bought.value(u"type"_qs).toString(), u"BUY"_qs);
    QCOMPARE(jsonNumber(bought.value(u"lotSize"_qs)), 0.2);
    press(Qt::Key_S, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(trades().size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->terminalPane()->tradeList()->topLevelItemCount(), 2, 5000);

    // Ctrl+Shift+W names the count; Escape declines and sends nothing.
    QString question;
    whenModal<QMessageBox>([&question](QMessageBox *box) {
        question = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!question.isEmpty());
    QCOMPARE(question, u"Close all 2 position(s) on %1?"_qs.arg(symbol));
    QTest::qWait(300);
    QCOMPARE(trades().size(), 2);

    const qsizetype from = m_window->terminalPane()->journalLog()->lineCount();
    whenModal<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Y); });
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
        journalFrom(from).contains(u"Trade: Closed 2 position(s) on %1"_qs.arg(symbol)), 5000);
    QCOMPARE(trades().size(), 0);
}

QTEST_MAIN(TestKeyboardFlows)
#include "test_keyboardflows.moc"
