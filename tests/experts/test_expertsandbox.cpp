// What the system-call filter of an expert process leaves: in a child of the test, after
// lockDown(), no file opens, no socket, no program, no new process, no signal to another
// process; threads, pipes and its own signals still work.

#include "experts/expertsandbox.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

enum Check
{
    OpenFile,
    CreateFile,
    MakeSocket,
    RunProgram,
    NewProcess,
    SignalParent,
    NewThread,
    MakePipe,
    SignalSelf,
};

// 0 when the call failed with a refusal, 1 when it worked, 2 when it failed otherwise.
int attempt(Check check)
{
    const auto refused = [](int result) {
        if (result >= 0)
            return 1;
        return errno == EACCES || errno == EPERM ? 0 : 2;
    };
    switch (check) {
    case OpenFile:
        return refused(::open("/etc/hostname", O_RDONLY));
    case CreateFile:
        return refused(::open("/tmp/korvane-sandbox-probe", O_WRONLY | O_CREAT, 0600));
    case MakeSocket:
        return refused(::socket(AF_INET, SOCK_STREAM, 0));
    case RunProgram: {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        return refused(::execv("/bin/true", argv));
    }
    case NewProcess: {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        return refused(pid);
    }
    case SignalParent:
        return refused(::kill(::getppid(), 0));
    case NewThread: {
        int ran = 0;
        std::thread([&ran] { ran = 1; }).join();
        return ran;
    }
    case MakePipe: {
        int fds[2];
        return refused(::pipe(fds));
    }
    case SignalSelf:
        return refused(::kill(::getpid(), 0));
    }
    return 2;
}

} // namespace

class TestExpertSandbox : public QObject
{
    Q_OBJECT

private slots:
    void filterRefusesAllButItsOwn_data()
    {
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("outcome");
        QTest::newRow("open a file") << int(OpenFile) << 0;
        QTest::newRow("create a file") << int(CreateFile) << 0;
        QTest::newRow("make a socket") << int(MakeSocket) << 0;
        QTest::newRow("run a program") << int(RunProgram) << 0;
        QTest::newRow("start a process") << int(NewProcess) << 0;
        QTest::newRow("signal another process") << int(SignalParent) << 0;
        QTest::newRow("start a thread") << int(NewThread) << 1;
        QTest::newRow("make a pipe") << int(MakePipe) << 1;
        QTest::newRow("signal itself") << int(SignalSelf) << 1;
    }
    void filterRefusesAllButItsOwn()
    {
        QFETCH(int, check);
        QFETCH(int, outcome);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            QString note;
            if (!ExpertSandbox::lockDown(&note))
                ::_exit(10);
            ::_exit(attempt(static_cast<Check>(check)));
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), outcome);
    }
};

QTEST_GUILESS_MAIN(TestExpertSandbox)
#include "test_expertsandbox.moc"
