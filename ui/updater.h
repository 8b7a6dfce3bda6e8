#pragma once

#include "ui/updatewindow.h"
#include "updates/updatechecker.h"
#include "updates/updateschedule.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class SettingsStore;

// The terminal's update checker: a daily automatic check after the login and the manual
// check of Help > Check for Updates..., both reading the platform's update feed. The automatic
// check stays silent unless it finds a new version (a failure is one diagnostic-log line); the
// manual check shows its window with whatever it found. Nothing is downloaded or installed: a
// new version is offered through its release page.
class Updater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)

public:
    // The feed "/desktop/appcast.xml" on the store's web address. The window opens over
    // windowParent; clock as for UpdateSchedule.
    Updater(SettingsStore &store, QWidget *windowParent, UpdateSchedule::Clock clock = {},
            QObject *parent = nullptr);
    ~Updater() override;

    // Starts the daily automatic check (called once, after a successful login).
    void start();
    // Shows the window and checks now.
    void checkWithWindow();
    // Asks the terminal to close through its normal quit path (windows closed, so the layout
    // is saved); safe to call from any thread, returns at once.
    static void requestShutdown();
    // Stops the schedule and drops a check under way (the application is about to quit).
    void cleanup();

    QUrl feedUrl() const { return m_feedUrl; }
    UpdateChecker *checker() { return &m_checker; }
    UpdateSchedule *schedule() { return &m_schedule; }
    // The window, once a check has shown it (nullptr before).
    UpdateWindow *window() const { return m_window; }

private:
    void startAutomaticCheck();
    void onChecked(const UpdateCheckResult &result);
    UpdateWindow *ensureWindow();

    QUrl m_feedUrl;
    QString m_channel;
    QPointer<QWidget> m_windowParent;
    UpdateChecker m_checker;
    UpdateSchedule m_schedule;
    QPointer<UpdateWindow> m_window;
    bool m_running = false;
    bool m_automatic = false;   // the check under way was started by the schedule
    bool m_interactive = false; // ... and its result goes to the window
};
