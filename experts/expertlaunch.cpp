#include "experts/expertlaunch.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace ExpertLaunch {

bool limitsAddressSpace()
{
#if defined(KORVANE_ADDRESS_SANITIZER)
    return false;
#else
    return true;
#endif
}

QProcess *prepare(QObject *parent, const QString &program, int channelFd, int limitMb)
{
    auto *process = new QProcess(parent);
    process->setProgram(program);
    process->setArguments({QStringLiteral("--channel"), QString::number(channelFd),
                           QStringLiteral("--memory-mb"), QString::number(limitMb)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The plain event loop: the process waits on one socket.
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
#if defined(KORVANE_ADDRESS_SANITIZER)
    // A script may crash its process on purpose; the process's own handlers report that. The
    // exit-time leak check cannot run behind the system-call filter.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigill=0:"
                                          "handle_sigfpe=0:handle_abort=0:detect_leaks=0"));
#endif
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 limitBytes = qint64(limitMb) * 1024 * 1024;
    // In the new process, before the program runs: only what may be done between fork and
    // exec (no allocation, no locks).
    process->setChildProcessModifier([channelFd, limitBytes] {
        ::fcntl(channelFd, F_SETFD, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (limitsAddressSpace()) {
            const rlimit space{rlim_t(limitBytes), rlim_t(limitBytes)};
            ::setrlimit(RLIMIT_AS, &space);
        }
    });
    return process;
}

} // namespace ExpertLaunch
