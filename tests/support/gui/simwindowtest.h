#pragma once

#include "simprocess.h"
#include "testenv.h"
#include "ui/mainwindow.h"

#include <QObject>
#include <QString>

#include <memory>

class ChartWindow;

// The base of the suites that run the whole main window against a simulator of their own:
// isolated user state, the simulator with the demo user signed in, and the window as start-up
// opens it after the login dialog. A step that goes wrong fails the running test.
class SimWindowTest : public QObject
{
    Q_DISABLE_COPY_MOVE(SimWindowTest)

protected:
    SimWindowTest() = default;

    // A new simulator, started, with the demo user signed in to the terminal's settings (server
    // address and session token), as a finished login leaves them.
    void startSimulator();
    // The window goes before the simulator it talks to.
    void stopSimulator();

    // A new main window in place of the last one, not yet signed in.
    void buildWindow();
    // Hands the window the demo user, as start-up does after the login dialog: the session
    // loads the accounts and the feed starts.
    void signIn();
    // A new window, signed in, once its session shows the active account: m_account when a
    // suite has set it, else any.
    void startSession(int timeoutMs = 10000);
    // The id of the demo user's seeded account at index (see SimProcess::accountId).
    QString accountId(int index);
    // The window shown and the symbol's chart active, once it holds more than 40 candles (the
    // first hello may have opened one by itself); nullptr when that does not come.
    ChartWindow *openChart(const QString &symbol = QStringLiteral("EURUSD"));

    TestEnv m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<MainWindow> m_window;
    QString m_token;
    QString m_account; // the account a suite's sessions open on, when it names one
};
