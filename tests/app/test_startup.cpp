// The start-up sequence as a user meets it: this executable runs itself as the terminal (with
// "--startup-child") in a separate process, so every case sees a fresh application object,
// the real exit code and the diagnostic log as written. The child's hooks drive the login
// dialog; the parent checks what the log says.
#include "app/startup.h"
#include "base/credentialstore.h"
#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "httpfixture.h"
#include "simprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSplashScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char childFlag[] = "--startup-child";

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

bool splashVisible()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<QSplashScreen *>(w) && w->isVisible())
            return true;
    }
    return false;
}

// The terminal, with hooks that act as the user would: cancel, or type the login and press
// Enter, then close the window of the session.
int runChild(int &argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray scenario = qgetenv("KORVANE_STARTUP_SCENARIO");
    StartupHooks hooks;
    hooks.loginShown = [&clock, scenario](QDialog *login) {
        say(QStringLiteral("login shown after %1 ms").arg(clock.elapsed()));
        say(QStringLiteral("splash visible: %1").arg(splashVisible() ? 1 : 0));
        if (scenario == "cancel") {
            QTimer::singleShot(0, login, &QDialog::reject);
            return;
        }
        auto *email = login->findChild<QLineEdit *>(QStringLiteral("emailEdit"));
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        email->setText(QString::fromUtf8(qgetenv("KORVANE_STARTUP_EMAIL")));
        password->setText(QString::fromUtf8(qgetenv("KORVANE_STARTUP_PASSWORD")));
        QTest::keyClick(password, Qt::Key_Return);
    };
    hooks.sessionShown = [](QWidget *window) {
        say(QStringLiteral("session window visible: %1").arg(window->isVisible() ? 1 : 0));
        // The automatic update check runs right after the login; with a newer version in the
        // feed its window appears. Close the session once it has (or after a while).
        auto *poll = new QTimer(window);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(poll, &QTimer::timeout, window, [window, poll, waited] {
            auto *update = window->findChild<QDialog *>(QStringLiteral("updateWindow"));
            const bool shown = update && update->isVisible();
            if (!shown && waited->elapsed() < 20000)
                return;
            if (shown)
                say(u"update window: " +
                    update->findChild<QLabel *>(QStringLiteral("headlineLabel"))->text());
            poll->stop();
            window->close();
        });
        poll->start(50);
    };
    return runTerminal(argc, argv, hooks);
}

struct ChildRun
{
    int exitCode = -1;
    QStringList output;
    QStringList log; // the diagnostic log's messages, without time stamps
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unreachableServer_data();
    void unreachableServer();
    void loginAgainstSimulator();
    void commandLine_data();
    void commandLine();

private:
    ChildRun runTerminalProcess(const QByteArray &scenario, int timeoutMs = 30000);

    TestEnv m_env;
};

void TestStartup::init()
{
    SettingsStore &store = SettingsStore::instance();
    store.settings().remove(QStringLiteral("ui/theme"));
    store.settings().sync();
}

ChildRun TestStartup::runTerminalProcess(const QByteArray &scenario, int timeoutMs)
{
    SettingsStore::instance().settings().sync();
    QFile::remove(diagnosticLogPath());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_STARTUP_SCENARIO"), QString::fromLatin1(scenario));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childFlag)});
    ChildRun run;
    if (!child.waitForStarted(5000))
        return run;
    // Wait with the event loop running, so that fixtures in this process keep serving.
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(2000);
        return run;
    }
    if (child.exitStatus() == QProcess::NormalExit)
        run.exitCode = child.exitCode();
    run.output = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QFile file(diagnosticLogPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            run.log << line.mid(line.indexOf(u"  ") + 2);
    }
    return run;
}

void TestStartup::unreachableServer_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("theme");
    QTest::newRow("refused") << false << "light";
    QTest::newRow("silent, dark theme") << true << "dark";
}

void TestStartup::unreachableServer()
{
    QFETCH(bool, silent);
    QFETCH(QString, theme);
    HttpFixture server;
    QVERIFY(server.listen());
    if (silent) {
        HttpFixture::Answer never;
        never.silent = true;
        server.answer("/api/settings/public", never);
        SettingsStore::instance().setServerUrl(server.baseUrl());
    } else {
        SettingsStore::instance().setServerUrl(
            QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    }
    if (theme == u"dark")
        SettingsStore::instance().settings().setValue(QStringLiteral("ui/theme"), theme);

    const ChildRun run = runTerminalProcess("cancel");
    QCOMPARE(run.exitCode, 0);
    const QStringList shown = run.output.filter(QStringLiteral("login shown after "));
    QCOMPARE(shown.size(), 1);
    const int ms = shown.first().section(u' ', 3, 3).toInt();
    // The 3 s of the public configuration at most, plus the start of a sanitized build on a
    // busy machine (seen above 4.5 s with thirty suites at once); still far below the 15 s a
    // REST time-out would take.
    QVERIFY2(ms <= 9000, qPrintable(shown.first()));
    if (silent)
        QVERIFY2(ms >= 2900, qPrintable(shown.first()));
    QVERIFY(run.output.contains(QStringLiteral("splash visible: 0")));
    QVERIFY(!run.output.filter(QStringLiteral("session window")).size());

    const QStringList &log = run.log;
    QVERIFY2(!log.isEmpty(), "no diagnostic log");
    QCOMPARE(log.first(), QStringLiteral("=== start ==="));
    QCOMPARE(log.last(), QStringLiteral("login.exec() returned 0"));
    const qsizetype themeLine = log.indexOf(u"theme applied: " + theme);
    const auto failed = std::find_if(log.cbegin(), log.cend(), [](const QString &line) {
        return line.startsWith(u"public config fetch failed: ") && line.size() > 28;
    });
    QVERIFY2(themeLine > 0, qPrintable(log.join(u'\n')));
    QVERIFY2(failed != log.cend(), qPrintable(log.join(u'\n')));
    QVERIFY(themeLine < failed - log.cbegin());
    if (!silent)
        QVERIFY2(failed->endsWith(u"Connection refused"), qPrintable(*failed));
    QCOMPARE(log.filter(QStringLiteral("MainWindow constructed")).size(), 0);
}

void TestStartup::loginAgainstSimulator()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    SettingsStore::instance().setServerUrl(sim.baseUrl());
    SettingsStore::instance().setWebUrl(sim.baseUrl());
    SettingsStore::instance().settings().remove(QStringLiteral("updates/lastCheck"));
    qputenv("KORVANE_STARTUP_EMAIL", SimProcess::demoEmail().toUtf8());
    qputenv("KORVANE_STARTUP_PASSWORD", SimProcess::demoPassword().toUtf8());

    const ChildRun run = runTerminalProcess("login", 60000);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(QStringLiteral("splash visible: 0")),
             qPrintable(run.output.join(u'\n')));
    QVERIFY(run.output.contains(QStringLiteral("session window visible: 1")));
    // The automatic update check ran after the login, found the simulator's newer version
    // and remembered when it checked.
    QVERIFY2(
        run.output.contains(QStringLiteral("update window: Korvane Terminal 1.0.2 is available")),
        qPrintable(run.output.join(u'\n')));
    SettingsStore::instance().settings().sync();
    QVERIFY(SettingsStore::instance().lastUpdateCheck().isValid());

    // The session's lines in this order, each once; toolkit messages may come in between.
    const QStringList expected{
        QStringLiteral("login.exec() returned 1"), QStringLiteral("MainWindow constructed"),
        QStringLiteral("setUser done"), QStringLiteral("entering app.exec()"),
        QStringLiteral("app.exec() returned 0")};
    qsizetype at = -1;
    for (const QString &line : expected) {
        QCOMPARE(run.log.count(line), 1);
        const qsizetype next = run.log.indexOf(line);
        QVERIFY2(next > at, qPrintable(run.log.join(u'\n')));
        at = next;
    }
    QVERIFY(!run.log.filter(QStringLiteral("public config fetch failed")).size());
    // The e-mail of the successful login is stored for the next start.
    SettingsStore::instance().settings().sync();
    QCOMPARE(SettingsStore::instance().settings().value(QStringLiteral("auth/email")).toString(),
             SimProcess::demoEmail());
    // Nothing of the session token (remembered by the child) reaches the diagnostic log.
    CredentialStore credentials(QStringLiteral("Korvane Terminal"),
                                u"session-token:" +
                                    SettingsStore::instance().settings().fileName());
    if (const std::optional<QString> token = credentials.read()) {
        QVERIFY(!token->isEmpty());
        for (const QString &line : run.log)
            QVERIFY2(!line.contains(*token), qPrintable(line));
    }
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Korvane Terminal 1.0.1\n"
                             << "";
    QTest::newRow("short version, after a toolkit option")
        << QStringList{"-platform", "offscreen", "-v"} << 0 << "Korvane Terminal 1.0.1\n"
        << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--version"
                          << "";
    QTest::newRow("no toolkit help") << QStringList{"--help-all"} << 1 << ""
                                     << "Unknown option 'help-all'.";
    QTest::newRow("unknown option") << QStringList{"--server", "x"} << 1 << ""
                                    << "Unknown option 'server'.";
    QTest::newRow("argument") << QStringList{"chart.txt"} << 1 << ""
                              << "Unexpected argument: chart.txt";
    QTest::newRow("no display") << QStringList{} << 1 << ""
                                << "test_startup: cannot open the display: neither DISPLAY nor "
                                   "WAYLAND_DISPLAY is set\n";
    QTest::newRow("display that does not answer")
        << QStringList{"-display", ":9999"} << 1 << ""
        << "cannot open the display: could not connect to display :9999\n";
    QTest::newRow("unknown option among the toolkit's")
        << QStringList{"-display", ":9999", "-reverse", "--server", "x"} << 1 << ""
        << "Unknown option 'server'.";
}

// --help and --version answer on standard output without a display and without starting
// anything; anything else the terminal does not know is refused, also without a display; and
// without a display the terminal says so and ends, with an exit code and no core.
void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QFile::remove(diagnosticLogPath());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QString::fromLatin1(childFlag)} + arguments);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    if (output.endsWith(u'\n'))
        QCOMPARE(out, output);
    else
        QVERIFY2(out.contains(output), qPrintable(out));
    QVERIFY2(error.isEmpty() ? err.isEmpty() : err.contains(error), qPrintable(err));
    QVERIFY(!out.contains(u"login shown"));
    if (exitCode == 0)
        QVERIFY(!QFile::exists(diagnosticLogPath()));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], childFlag) == 0) {
        // The terminal sees its own command line: the arguments after the flag.
        argv[1] = argv[0];
        int childArgc = argc - 1;
        return runChild(childArgc, argv + 1);
    }
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
