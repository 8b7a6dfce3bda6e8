// Handing a file, folder or page to the desktop, on a desktop with and without a program for
// it (the offscreen platform has none unless the test installs one).
#include "testenv.h"
#include "ui/desktopopener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestDesktopOpener : public QObject
{
    Q_OBJECT

private slots:
    void open_data();
    void open();

private:
    TestEnv m_env;
};

void TestDesktopOpener::open_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("handled");   // a program of the desktop takes the scheme
    QTest::addColumn<QString>("byHand"); // the message's text; empty: no message
    QTest::newRow("folder, no file manager")
        << QUrl::fromLocalFile(QStringLiteral("/home/trader/Experts")) << false
        << "The desktop found no program to open the thing.\nOpen it by hand:\n"
           "/home/trader/Experts";
    QTest::newRow("page, no browser")
        << QUrl(QStringLiteral("https://www.korvane.net/desktop/releases/1.0.2.html")) << false
        << "The desktop found no program to open the thing.\nOpen it by hand:\n"
           "https://www.korvane.net/desktop/releases/1.0.2.html";
    QTest::newRow("page, browser")
        << QUrl(QStringLiteral("https://www.korvane.net/")) << true << "";
}

void TestDesktopOpener::open()
{
    QFETCH(QUrl, url);
    QFETCH(bool, handled);
    QFETCH(QString, byHand);
    UrlCatcher catcher;
    if (handled)
        QDesktopServices::setUrlHandler(url.scheme(), &catcher, "open");
    QWidget parent;
    parent.show();
    QCOMPARE(DesktopOpener::open(url, QStringLiteral("the thing"), &parent), handled);
    QDesktopServices::unsetUrlHandler(url.scheme());
    QCOMPARE(catcher.opened, handled ? QList<QUrl>{url} : QList<QUrl>{});

    auto *box = parent.findChild<QMessageBox *>(QStringLiteral("desktopOpenFailed"));
    QCOMPARE(box != nullptr, !byHand.isEmpty());
    if (!box)
        return;
    // Shown without blocking the terminal, and gone once read.
    QVERIFY(box->isVisible());
    QCOMPARE(box->text() + u'\n' + box->informativeText(), byHand);
    box->accept();
    QTRY_VERIFY(!parent.findChild<QMessageBox *>(QStringLiteral("desktopOpenFailed")));
}

QTEST_MAIN(TestDesktopOpener)
#include "test_desktopopener.moc"
