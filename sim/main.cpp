#include "sim/simoptions.h"
#include "sim/simserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(SimOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    QString error;
    const SimOptions options = SimOptions::parse(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korvane-sim: %s\n%s", error.toUtf8().constData(),
                     SimOptions::usage().toUtf8().constData());
        return 2;
    }

    // SIGTERM and SIGINT end the event loop, so the database closes cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    SimServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "korvane-sim: %s\n", error.toUtf8().constData());
        return 1;
    }
    return app.exec();
}
