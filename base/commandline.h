#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for when it asks for anything but a terminal: help, the version,
// or a complaint about an argument the terminal does not know.
struct CommandLineAnswer
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// When the command line is read. The terminal takes no options of its own besides --help and
// --version; the toolkit's own (such as -platform) are the toolkit's.
enum class CommandLinePass
{
    // Before the application object exists, so that --help and --version answer without a
    // display; complaints wait, since the toolkit's options are still in the list.
    BeforeToolkit,
    // The toolkit could not start (no display): its options are still in the list and are
    // told apart by name, so that anything else is refused as it would be with a display.
    ToolkitFailed,
    // With the arguments the toolkit left: anything but help and version is a complaint.
    AfterToolkit,
};

// arguments: the program name first.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList &arguments,
                                                   CommandLinePass pass);
