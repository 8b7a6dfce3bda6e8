#pragma once

#include "experts/expertsandbox.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdio>
#include <ctime>
#include <unistd.h>

// The life of an expert process, a live expert's or a test's: the channel and the memory limit
// from the arguments, the sandbox prepared before the toolkit starts and locked once Child is
// up, then the event loop until Child says finished(int). Child is built from the channel's
// descriptor and told sendReady(filtered, note) once the filter is up (or refused).
namespace ExpertProcessMain {

inline int argument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0) {
            bool ok = false;
            const int value = QByteArray(argv[i + 1]).toInt(&ok);
            return ok ? value : fallback;
        }
    }
    return fallback;
}

template <typename Child> int run(int argc, char **argv, QtMessageHandler onMessage)
{
    const int channelFd = argument(argc, argv, "--channel", -1);
    const qint64 memoryMb = argument(argc, argv, "--memory-mb", 0);
    if (channelFd < 0) {
        std::fprintf(stderr, "korvane-expert is started by Korvane Terminal only\n");
        return 2;
    }
    const int fd = ExpertSandbox::prepare(channelFd, memoryMb * 1024 * 1024);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(onMessage);
    // Local time needs the zone files, which are out of reach once the filter is up.
    ::tzset();
    (void)QDateTime::currentDateTime().toString();

    Child child(fd);
    int code = 0;
    QObject::connect(&child, &Child::finished, &app, [&code](int result) {
        code = result;
        QCoreApplication::exit(result);
    });
    QString note;
    const bool filtered = ExpertSandbox::lockDown(&note);
    child.sendReady(filtered, note);
    app.exec();
    // The channel is done with: what is left to say goes where a crash report goes.
    qInstallMessageHandler(nullptr);
    // Ends here, without the exit-time leak check of a sanitizer build: that check stops the
    // world from a traced helper, which the filter rightly refuses.
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace ExpertProcessMain
