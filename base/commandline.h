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

// The terminal takes no options of its own besides --help and --version (the toolkit's own,
// such as -platform, are the toolkit's). arguments: the program name first.
//
// Start-up asks twice: before the application object exists, so that --help and --version
// answer without a display (complaints wait, since the toolkit's options are still in the
// list), and again, complete, with the arguments the toolkit left.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList &arguments,
                                                   bool toolkitOptionsRemoved);
