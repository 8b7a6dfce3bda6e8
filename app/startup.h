#pragma once

#include <functional>

class QDialog;

// Seams for tests of the start-up sequence; the terminal itself runs with none set.
struct StartupHooks
{
    // Called once the login dialog is on screen (it runs modally right after).
    std::function<void(QDialog *login)> loginShown;
};

// The terminal's whole life: diagnostic log, application object, theme, splash, public
// configuration, login, main window and event loop. Returns the process exit code.
int runTerminal(int &argc, char **argv, const StartupHooks &hooks = {});
