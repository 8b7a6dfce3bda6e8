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
    // --help and --version answer without a display, before anything is logged.
    if (argc > 1) {
        AppIdentity::apply();
        QCoreApplication probe(argc, argv);
        if (const auto answer = answerCommandLine(QCoreApplication::arguments(), false))
            return printAnswer(*answer);
    }

    qInstallMessageHandler(qtMessageHandler);
    appendLog(QStringLiteral("=== start ==="));

    QApplication app(argc, argv);
    setIdentity(app);
    if (const auto answer = answerCommandLine(QCoreApplication::arguments(), true)) {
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
