#pragma once

#include <functional>

class QDialog;
class QWidget;

// Seams for tests of the start-up sequence; the terminal itself runs with none set.
struct StartupHooks
{
    // Called once the login dialog is on screen and the splash screen has finished (the
    // dialog's modal loop is running).
    std::function<void(QDialog *login)> loginShown;
    // Called once the window of the session has been shown, right before the event loop.
    std::function<void(QWidget *mainWindow)> sessionShown;
};

// The terminal's whole life: diagnostic log, application object, theme, splash, public
// configuration, login, main window and event loop. Returns the process exit code.
int runTerminal(int &argc, char **argv, const StartupHooks &hooks = {});
