// The notices over a window's content: replaced by key, passing ones gone after their time,
// dismissed with their button, read by screen readers, and no room taken without any.

#include "look/noticebar.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestNoticeBar final : public QObject
{
    Q_OBJECT

private slots:
    void noticesByKey();
    void passingNoticeGoesByItself();
};

void TestNoticeBar::noticesByKey()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new NoticeBar(&window);
    layout->addWidget(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!bar->isVisible());
    QSignalSpy changed(bar, &NoticeBar::noticesChanged);

    bar->showNotice(u"account"_qs, u"Challenge failed <b>"_qs, NoticeBar::Tone::Critical);
    bar->showNotice(u"reconnect"_qs, u"While disconnected: 1 position closed"_qs,
                    NoticeBar::Tone::Warning);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->texts(), (QStringList{u"Challenge failed <b>"_qs,
                                        u"While disconnected: 1 position closed"_qs}));
    // Server texts stay text, and a screen reader reads each (it is also announced as an
    // alert as it comes, which the offscreen platform does not pass on).
    QCOMPARE(bar->label(u"account"_qs)->textFormat(), Qt::PlainText);
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(bar->label(u"account"_qs));
    QVERIFY(notice);
    QCOMPARE(notice->text(QAccessible::Name), u"Challenge failed <b>"_qs);

    // A new notice of a key replaces the old one and comes last.
    bar->showNotice(u"account"_qs, u"Challenge passed"_qs, NoticeBar::Tone::Information);
    QCOMPARE(bar->texts(),
             (QStringList{u"While disconnected: 1 position closed"_qs, u"Challenge passed"_qs}));
    QCOMPARE(changed.size(), 3);

    // The dismiss button is reached with the keyboard and takes its notice away.
    auto *dismiss = bar->label(u"reconnect"_qs)->parentWidget()->findChild<QToolButton *>();
    QVERIFY(dismiss);
    QCOMPARE(dismiss->accessibleName(), u"Dismiss"_qs);
    QVERIFY(dismiss->focusPolicy() & Qt::TabFocus);
    dismiss->click();
    QCOMPARE(bar->texts(), QStringList{u"Challenge passed"_qs});
    bar->dismiss(u"account"_qs);
    QVERIFY(bar->texts().isEmpty());
    QVERIFY(!bar->isVisible());
}

void TestNoticeBar::passingNoticeGoesByItself()
{
    NoticeBar bar;
    bar.showNotice(u"refusal"_qs, u"One-click order failed: Market closed"_qs,
                   NoticeBar::Tone::Critical, 50);
    bar.showNotice(u"kept"_qs, u"Account failed"_qs, NoticeBar::Tone::Critical);
    QCOMPARE(bar.texts().size(), 2);
    QTRY_COMPARE(bar.texts(), QStringList{u"Account failed"_qs});
    // Shown again, a passing notice starts its time afresh.
    bar.showNotice(u"refusal"_qs, u"Close failed: Market closed"_qs, NoticeBar::Tone::Critical,
                   60000);
    QTest::qWait(100);
    QCOMPARE(bar.text(u"refusal"_qs), u"Close failed: Market closed"_qs);
}

QTEST_MAIN(TestNoticeBar)
#include "test_noticebar.moc"
