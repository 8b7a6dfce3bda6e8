#include "app/startup.h"

#include "base/appidentity.h"
#include "base/commandline.h"
#include "base/diagnosticlog.h"
#include "base/publicconfig.h"
#include "base/settingsstore.h"
#include "look/brandimages.h"
#include "look/theme.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/updater.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void setIdentity(QApplication &app)
{
    AppIdentity::apply();
    // The desktop entry that launched the terminal; its StartupWMClass names the window class.
    QGuiApplication::setDesktopFileName(AppIdentity::desktopFileName());
    app.setWindowIcon(appIcon());
    app.setLayoutDirection(Qt::LeftToRight);
}

int printAnswer(const CommandLineAnswer &answer)
{
    std::fputs(answer.standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(answer.standardError.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return answer.exitCode;
}

// What start-up knows while the application object opens the display, to say why it could
// not: the toolkit would end the process with an abort and the reason only in the log.
struct DisplayOpening
{
    QStringList arguments;
    std::optional<CommandLineAnswer> complaint; // an argument the terminal does not know
    QString lastWarning;                        // the toolkit's own words, such as the display
};

DisplayOpening *displayOpening = nullptr;

[[noreturn]] void exitWithoutDisplay(const DisplayOpening &opening, const QString &fatal)
{
    // A wrong argument is the first thing to mend, as it is with a display.
    if (opening.complaint) {
        printAnswer(*opening.complaint);
        std::_Exit(opening.complaint->exitCode);
    }
    // Only the environment names the display, unless the toolkit's options do.
    bool named = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (const QString &argument : opening.arguments) {
        for (const QString &option : {QStringLiteral("platform"), QStringLiteral("display")})
            named = named || argument == u'-' + option || argument == u"--" + option;
    }
    QString reason = opening.lastWarning.trimmed();
    if (!named && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        reason =
            QCoreApplication::translate("Startup", "neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (reason.isEmpty())
        reason = fatal.section(u'\n', 0, 0);
    const QString program = opening.arguments.value(0).section(u'/', -1);
    const QString text =
        QCoreApplication::translate("Startup", "%1: cannot open the display: %2")
            .arg(program, reason) +
        u'\n' +
        QCoreApplication::translate(
            "Startup", "Korvane Terminal is a desktop program: start it in a graphical session.") +
        u'\n';
    appendLog(text.trimmed());
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Ends here, without the toolkit's abort and its core.
    std::_Exit(1);
}

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    qtMessageHandler(type, context, message);
    if (!displayOpening)
        return;
    if (type == QtWarningMsg || type == QtCriticalMsg)
        displayOpening->lastWarning = message;
    else if (type == QtFatalMsg)
        exitWithoutDisplay(*displayOpening, message);
}

// Closes the splash screen once the login dialog is on screen, then tells the hook.
class LoginShownWatcher final : public QObject
{
public:
    LoginShownWatcher(QDialog *login, QSplashScreen *splash, std::function<void(QDialog *)> hook)
        : QObject(login), m_login(login), m_splash(splash), m_hook(std::move(hook))
    {
        login->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_login && event->type() == QEvent::Show && !m_done) {
            m_done = true;
            // Queued, so that the modal loop runs and the dialog can be exposed; finish()
            // waits for that before it closes the splash.
            QTimer::singleShot(0, m_login, [this] {
                if (m_splash)
                    m_splash->finish(m_login);
                if (m_hook)
                    m_hook(m_login);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog *m_login;
    QPointer<QSplashScreen> m_splash;
    std::function<void(QDialog *)> m_hook;
    bool m_done = false;
};

} // namespace

int runTerminal(int &argc, char **argv, const StartupHooks &hooks)
{
    DisplayOpening opening;
    opening.arguments = QStringList{QString::fromLocal8Bit(argv[0])};
    // --help and --version answer without a display, before anything is logged.
    if (argc > 1) {
        AppIdentity::apply();
        QCoreApplication probe(argc, argv);
        opening.arguments = QCoreApplication::arguments();
        if (const auto answer =
                answerCommandLine(opening.arguments, CommandLinePass::BeforeToolkit))
            return printAnswer(*answer);
        opening.complaint = answerCommandLine(opening.arguments, CommandLinePass::ToolkitFailed);
    }

    qInstallMessageHandler(startupMessageHandler);
    appendLog(QStringLiteral("=== start ==="));

    displayOpening = &opening;
    QApplication app(argc, argv);
    displayOpening = nullptr;
    setIdentity(app);
    if (const auto answer =
            answerCommandLine(QCoreApplication::arguments(), CommandLinePass::AfterToolkit)) {
        appendLog(answer->standardError.trimmed());
        return printAnswer(*answer);
    }

    applyTheme(&app);
    appendLog(QStringLiteral("theme applied: %1").arg(isDarkTheme() ? u"dark" : u"light"));

    // Hiding the splash or closing a transient window must not end start-up.
    QApplication::setQuitOnLastWindowClosed(false);

    QSplashScreen splash(splashPixmap());
    splash.show();
    QCoreApplication::processEvents();

    fetchPublicConfig();

    LoginDialog login;
    new LoginShownWatcher(&login, &splash, hooks.loginShown);
    const int result = login.exec();
    appendLog(QStringLiteral("login.exec() returned %1").arg(result));
    if (result != QDialog::Accepted)
        return 0;

    auto mainWindow = std::make_unique<MainWindow>();
    appendLog(QStringLiteral("MainWindow constructed"));
    mainWindow->setUser(login.user().value_or(UserRecord()));
    appendLog(QStringLiteral("setUser done"));
    mainWindow->show();

    QApplication::setQuitOnLastWindowClosed(true);

    // The daily update check starts with the session; Help > Check for Updates... asks it
    // too. It is shut down before the process ends.
    Updater updater(SettingsStore::instance(), mainWindow.get());
    QObject::connect(mainWindow.get(), &MainWindow::updateCheckRequested, &updater,
                     &Updater::checkWithWindow);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &updater, &Updater::cleanup);
    updater.start();

    if (hooks.sessionShown)
        hooks.sessionShown(mainWindow.get());

    appendLog(QStringLiteral("entering app.exec()"));
    const int code = QApplication::exec();
    appendLog(QStringLiteral("app.exec() returned %1").arg(code));

    // The main window goes first: it closes its charts and network clients while the
    // application still exists.
    mainWindow.reset();
    return code;
}
