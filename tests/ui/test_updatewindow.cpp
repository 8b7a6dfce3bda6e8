// The update window's texts and Download button offscreen, and the update checker as the
// terminal runs it: the manual check and the automatic one against the simulator.
#include "base/appidentity.h"
#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "httpfixture.h"
#include "simprocess.h"
#include "testenv.h"
#include "ui/updater.h"
#include "ui/updatewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Receives what the window hands to the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class ClosingWidget : public QWidget
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

QString text(const QWidget &window, const char *name)
{
    if (auto *label = window.findChild<QLabel *>(QString::fromLatin1(name)))
        return label->text();
    if (auto *notes = window.findChild<QPlainTextEdit *>(QString::fromLatin1(name)))
        return notes->isVisibleTo(&window) ? notes->toPlainText() : QString();
    return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

bool shown(const QWidget &window, const char *name)
{
    QWidget *child = window.findChild<QWidget *>(QString::fromLatin1(name));
    return child && child->isVisibleTo(&window);
}

AppcastRelease release(const QString &version, const QString &notes, const QUrl &page)
{
    AppcastRelease r;
    r.version = r.displayVersion = version;
    r.title = u"Korvane Terminal " + version + (version == u"2.0" ? u" \"Harbour\"" : u"");
    r.notes = notes;
    r.pageUrl = page;
    return r;
}

QStringList logLines()
{
    QFile file(diagnosticLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(u"  ") + 2);
    return lines;
}

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void texts_data();
    void texts();
    void downloadOpensReleasePage();
    void manualCheckAgainstSimulator_data();
    void manualCheckAgainstSimulator();
    void automaticCheck_data();
    void automaticCheck();
    void chosenChannel_data();
    void chosenChannel();
    void shutdownRequestClosesWindows();

private:
    TestEnv m_env;
    UrlCatcher m_urls;
};

void TestUpdateWindow::initTestCase()
{
    AppIdentity::apply();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
}

void TestUpdateWindow::init()
{
    m_urls.opened.clear();
    SettingsStore::instance().settings().remove(QStringLiteral("updates"));
    QFile::remove(diagnosticLogPath());
}

void TestUpdateWindow::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        delete w;
}

void TestUpdateWindow::texts_data()
{
    QTest::addColumn<UpdateCheckResult>("result");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("download");

    const QUrl page(QStringLiteral("https://www.korvane.net/desktop/releases/1.0.2.html"));
    QTest::newRow("up to date") << UpdateCheckResult{} << "You are running the latest version"
                                << "Korvane Terminal 1.0.1 is the newest version available."
                                << "" << false;
    QTest::newRow("new version")
        << UpdateCheckResult{{},
                             release(QStringLiteral("1.0.2"),
                                     QStringLiteral("Faster charts.\n\u2022 One"), page)}
        << "Korvane Terminal 1.0.2 is available"
        << "You have version 1.0.1. Download opens the release's page in your browser."
        << "Faster charts.\n\u2022 One" << true;
    // Markup in a feed's texts is shown as the characters it is.
    QTest::newRow("new version, markup-like notes, no page")
        << UpdateCheckResult{{},
                             release(QStringLiteral("2.0"),
                                     QStringLiteral("<img src=x> <b>bold</b>"), QUrl())}
        << "Korvane Terminal 2.0 is available"
        << "Korvane Terminal 2.0 \"Harbour\"\nYou have version 1.0.1."
        << "<img src=x> <b>bold</b>" << false;
    // Whoever made the release: a page over plain HTTP to another host is never opened.
    QTest::newRow("new version, plain http page")
        << UpdateCheckResult{{},
                             release(QStringLiteral("1.0.2"), QStringLiteral("Faster charts."),
                                     QUrl(QStringLiteral("http://www.korvane.net/1.0.2.html")))}
        << "Korvane Terminal 1.0.2 is available"
        << "You have version 1.0.1."
        << "Faster charts." << false;
    QTest::newRow("failure") << UpdateCheckResult{QStringLiteral(
                                                      "The update feed is larger than 1024 KiB."),
                                                  std::nullopt}
                             << "The update check failed"
                             << "The update feed is larger than 1024 KiB."
                             << "" << false;
}

void TestUpdateWindow::texts()
{
    QFETCH(UpdateCheckResult, result);
    QFETCH(QString, headline);
    QFETCH(QString, detail);
    QFETCH(QString, notes);
    QFETCH(bool, download);

    UpdateWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Software Update"));
    window.show();
    QCOMPARE(text(window, "headlineLabel"), QStringLiteral("Checking for updates..."));
    QVERIFY(shown(window, "checkProgress"));
    QVERIFY(!shown(window, "downloadButton"));

    window.showResult(result, QStringLiteral("1.0.1"));
    QCOMPARE(text(window, "headlineLabel"), headline);
    QCOMPARE(text(window, "detailLabel"), detail);
    QCOMPARE(text(window, "notesView"), notes);
    QVERIFY(!shown(window, "checkProgress"));
    QCOMPARE(shown(window, "downloadButton"), download);
    for (const char *name : {"headlineLabel", "detailLabel"})
        QCOMPARE(window.findChild<QLabel *>(QString::fromLatin1(name))->textFormat(),
                 Qt::PlainText);
    QVERIFY(shown(window, "closeButton"));

    // A new check starts from the checking state again.
    window.showChecking();
    QCOMPARE(text(window, "notesView"), QString());
    QVERIFY(!shown(window, "downloadButton"));
}

void TestUpdateWindow::downloadOpensReleasePage()
{
    const QUrl page(QStringLiteral("https://www.korvane.net/desktop/releases/1.0.2.html"));
    UpdateWindow window;
    window.show();
    window.showResult(UpdateCheckResult{{}, release(QStringLiteral("1.0.2"), {}, page)},
                      QStringLiteral("1.0.1"));
    auto *download = window.findChild<QPushButton *>(QStringLiteral("downloadButton"));
    QVERIFY(download->isDefault());
    QTest::mouseClick(download, Qt::LeftButton);
    QCOMPARE(m_urls.opened, QList<QUrl>{page});
    // Opening the page is all it does: the window stays for the notes.
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestUpdateWindow::manualCheckAgainstSimulator_data()
{
    QTest::addColumn<QString>("feedVersion");
    QTest::addColumn<QString>("headline");
    QTest::newRow("newer") << "1.0.2"
                           << "Korvane Terminal 1.0.2 is available";
    QTest::newRow("same") << "1.0.1"
                          << "You are running the latest version";
}

void TestUpdateWindow::manualCheckAgainstSimulator()
{
    QFETCH(QString, feedVersion);
    QFETCH(QString, headline);
    SimProcess sim({QStringLiteral("--appcast-version"), feedVersion});
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    SettingsStore &store = SettingsStore::instance();
    store.setWebUrl(sim.baseUrl());

    QWidget parent;
    Updater updater(store, &parent);
    QCOMPARE(updater.feedUrl(), QUrl(sim.baseUrl() + u"/desktop/appcast.xml"));
    updater.checkWithWindow();
    UpdateWindow *window = updater.window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(text(*window, "headlineLabel"), QStringLiteral("Checking for updates..."));
    QTRY_COMPARE_WITH_TIMEOUT(text(*window, "headlineLabel"), headline, 30000);
    if (feedVersion == u"1.0.2") {
        QVERIFY(text(*window, "notesView").startsWith(u"Faster charts and a quieter feed."));
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("downloadButton")),
                          Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(sim.baseUrl() + u"/desktop/releases/1.0.2.html")});
    }
    // A manual check leaves the daily schedule alone.
    QVERIFY(!store.lastUpdateCheck().isValid());

    // A failure is shown in the window, with its reason.
    sim.stop();
    updater.checkWithWindow();
    QTRY_COMPARE_WITH_TIMEOUT(text(*window, "headlineLabel"),
                              QStringLiteral("The update check failed"), 30000);
    QVERIFY2(text(*window, "detailLabel").contains(u"refused"),
             qPrintable(text(*window, "detailLabel")));
}

void TestUpdateWindow::automaticCheck_data()
{
    QTest::addColumn<QString>("feedVersion"); // empty: no server
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("newer: the window offers it") << "1.0.2" << true;
    QTest::newRow("same: silent") << "1.0.1" << false;
    QTest::newRow("failure: one log line") << "" << false;
}

void TestUpdateWindow::automaticCheck()
{
    QFETCH(QString, feedVersion);
    QFETCH(bool, windowShown);
    SimProcess sim({QStringLiteral("--appcast-version"), feedVersion});
    SettingsStore &store = SettingsStore::instance();
    if (feedVersion.isEmpty()) {
        store.setWebUrl(QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    } else {
        QVERIFY2(sim.start(), qPrintable(sim.lastError()));
        store.setWebUrl(sim.baseUrl());
    }
    QDateTime now = QDateTime::currentDateTimeUtc();
    QWidget parent;
    Updater updater(store, &parent, [&now] { return now; });
    updater.start();
    QVERIFY(updater.checker()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdateCheck().isValid(), 30000);
    QCOMPARE(store.lastUpdateCheck(), now);
    QCOMPARE(updater.window() != nullptr, windowShown);
    if (windowShown) {
        QVERIFY(updater.window()->isVisible());
        QCOMPARE(text(*updater.window(), "headlineLabel"),
                 QStringLiteral("Korvane Terminal 1.0.2 is available"));
    }
    const QStringList failures = logLines().filter(QStringLiteral("update check failed: "));
    QCOMPARE(failures.size(), feedVersion.isEmpty() ? 1 : 0);
    if (!failures.isEmpty())
        QVERIFY2(failures.first().contains(u"refused"), qPrintable(failures.first()));

    // The next day's check waits for the next day.
    now = now.addSecs(3600);
    updater.schedule()->checkIfDue();
    QVERIFY(!updater.checker()->isRunning());
    now = now.addDays(1);
    updater.schedule()->checkIfDue();
    QVERIFY(updater.checker()->isRunning());
    updater.cleanup();
    QVERIFY(!updater.checker()->isRunning());
}

void TestUpdateWindow::chosenChannel_data()
{
    QTest::addColumn<QString>("channel"); // "updates/channel"; empty: not set
    QTest::addColumn<QString>("headline");
    QTest::newRow("default channel only") << ""
                                          << "Korvane Terminal 1.0.2 is available";
    QTest::newRow("beta chosen") << "beta"
                                 << "Korvane Terminal 1.1 is available";
}

// The channel chosen in the settings decides which of a feed's releases is offered.
void TestUpdateWindow::chosenChannel()
{
    QFETCH(QString, channel);
    QFETCH(QString, headline);
    HttpFixture web;
    QVERIFY(web.listen());
    web.answer(
        "/desktop/appcast.xml",
        HttpFixture::reply(
            200,
            "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/"
            "xml-namespaces/sparkle\"><channel><item><sparkle:version>1.1.0</sparkle:version>"
            "<sparkle:shortVersionString>1.1</sparkle:shortVersionString>"
            "<sparkle:channel>beta</sparkle:channel><link>https://www.korvane.net/b</link>"
            "</item><item><sparkle:version>1.0.2</sparkle:version>"
            "<link>https://www.korvane.net/s</link></item></channel></rss>",
            "application/rss+xml"));
    SettingsStore &store = SettingsStore::instance();
    store.setWebUrl(web.baseUrl());
    if (!channel.isEmpty())
        store.settings().setValue(QStringLiteral("updates/channel"), channel);

    QWidget parent;
    Updater updater(store, &parent);
    updater.checkWithWindow();
    UpdateWindow *window = updater.window();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(text(*window, "headlineLabel"), headline, 30000);
}

void TestUpdateWindow::shutdownRequestClosesWindows()
{
    auto *window = new ClosingWidget;
    window->show();
    Updater::requestShutdown();
    // Queued: nothing happens before the event loop runs.
    QCOMPARE(window->closes, 0);
    QTRY_COMPARE(window->closes, 1);
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestUpdateWindow)
#include "test_updatewindow.moc"
