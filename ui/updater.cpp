#include "ui/updater.h"

#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "ui/updatewindow.h"

#include <QApplication>
#include <QCoreApplication>

Updater::Updater(SettingsStore &store, QWidget *windowParent, UpdateSchedule::Clock clock,
                 QObject *parent)
    : QObject(parent), m_feedUrl(store.webUrl() + u"/desktop/appcast.xml"),
      m_channel(store.updateChannel()), m_windowParent(windowParent),
      m_schedule(store, std::move(clock))
{
    connect(&m_schedule, &UpdateSchedule::due, this, &Updater::startAutomaticCheck);
    connect(&m_checker, &UpdateChecker::finished, this, &Updater::onChecked);
}

Updater::~Updater()
{
    cleanup();
    delete m_window;
}

void Updater::start()
{
    m_schedule.start();
}

void Updater::startAutomaticCheck()
{
    if (m_running) {
        m_automatic = true;
        return;
    }
    m_running = true;
    m_automatic = true;
    m_interactive = false;
    m_checker.check(m_feedUrl, QCoreApplication::applicationVersion(), m_channel);
}

void Updater::checkWithWindow()
{
    UpdateWindow *window = ensureWindow();
    window->showChecking();
    window->show();
    window->raise();
    window->activateWindow();
    m_interactive = true;
    if (m_running)
        return; // the check under way reports to the window
    m_running = true;
    m_automatic = false;
    m_checker.check(m_feedUrl, QCoreApplication::applicationVersion(), m_channel);
}

void Updater::onChecked(const UpdateCheckResult &result)
{
    const bool automatic = m_automatic;
    const bool interactive = m_interactive;
    m_running = m_automatic = m_interactive = false;
    if (automatic) {
        m_schedule.recordCheck();
        if (!result.error.isEmpty())
            appendLog(QStringLiteral("update check failed: %1").arg(result.error));
    }
    // The automatic check speaks up only for a new version.
    if (interactive || (result.error.isEmpty() && result.release)) {
        UpdateWindow *window = ensureWindow();
        window->showResult(result, QCoreApplication::applicationVersion());
        window->show();
        window->raise();
    }
}

UpdateWindow *Updater::ensureWindow()
{
    if (!m_window)
        m_window = new UpdateWindow(m_windowParent);
    return m_window;
}

void Updater::requestShutdown()
{
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);
}

void Updater::cleanup()
{
    m_schedule.stop();
    m_checker.cancel();
    m_running = m_automatic = m_interactive = false;
}
