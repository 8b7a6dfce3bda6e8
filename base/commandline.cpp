#include "base/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The options the toolkit takes out of the command line itself (its application objects and
// the X11 platform), with or without a value.
const char *const toolkitValueOptions[] = {"platform",        "platformpluginpath",
                                           "platformtheme",   "plugin",
                                           "qwindowgeometry", "geometry",
                                           "qwindowtitle",    "title",
                                           "qwindowicon",     "icon",
                                           "session",         "qmljsdebugger",
                                           "style",           "stylesheet",
                                           "display",         "name",
                                           "visual"};
const char *const toolkitFlags[] = {"reverse", "testability", "widgetcount",
                                    "sync",    "nograb",      "dograb"};

void declareToolkitOptions(QCommandLineParser &parser)
{
    for (const char *name : toolkitValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : toolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

std::optional<CommandLineAnswer> answerCommandLine(const QStringList &arguments,
                                                   CommandLinePass pass)
{
    QCommandLineParser parser;
    // "-platform xcb" is one option of the toolkit, not seven letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Desktop trading terminal for the Korvane platform. It takes no "
                       "options: the server, the login and the layout are set in the program."));
    // Help of our own: the toolkit's --help-all would offer options the terminal leaves alone.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CommandLine", "Displays this help and exits."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    if (pass == CommandLinePass::ToolkitFailed)
        declareToolkitOptions(parser);
    const bool parsed = parser.parse(arguments);

    if (parser.isSet(help))
        return CommandLineAnswer{0, parser.helpText(), {}};
    if (parser.isSet(version))
        return CommandLineAnswer{0,
                                 QCoreApplication::applicationName() + u' ' +
                                     QCoreApplication::applicationVersion() + u'\n',
                                 {}};
    if (pass == CommandLinePass::BeforeToolkit)
        return std::nullopt;
    QString complaint;
    if (!parsed)
        complaint = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        complaint = QCoreApplication::translate("CommandLine", "Unexpected argument: %1")
                        .arg(parser.positionalArguments().constFirst());
    if (complaint.isEmpty())
        return std::nullopt;
    const QString program = arguments.value(0).section(u'/', -1);
    return CommandLineAnswer{
        1,
        {},
        program + u": " + complaint + u'\n' +
            QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.")
                .arg(program) +
            u'\n'};
}
