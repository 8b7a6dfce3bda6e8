// The terminal's own start-up, measured through its start-up hooks.
//   KORVANE_BENCH_MODE=paint   report the login dialog's first paint, then cancel the login
//   KORVANE_BENCH_MODE=memory  log in with KORVANE_BENCH_EMAIL / KORVANE_BENCH_PASSWORD, let the
//                              session stream for KORVANE_BENCH_SECONDS (60), report the
//                              resident memory and close the window
#include "benchclock.h"

#include "app/startup.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

long long statusKb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key).append(':');
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv("KORVANE_BENCH_MODE");
    StartupHooks hooks;
    if (mode == "memory") {
        hooks.loginShown = [](QDialog *login) {
            auto *email = login->findChild<QLineEdit *>(QStringLiteral("emailEdit"));
            auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
            if (!email || !password) {
                BenchClock::report("error-no-login-fields", 0);
                login->reject();
                return;
            }
            email->setText(QString::fromUtf8(qgetenv("KORVANE_BENCH_EMAIL")));
            password->setText(QString::fromUtf8(qgetenv("KORVANE_BENCH_PASSWORD")));
            QTest::keyClick(password, Qt::Key_Return);
        };
        hooks.sessionShown = [](QWidget *window) {
            bool ok = false;
            int seconds = qEnvironmentVariableIntValue("KORVANE_BENCH_SECONDS", &ok);
            if (!ok || seconds <= 0)
                seconds = 60;
            BenchClock::report("session-shown-ns", BenchClock::nowNs());
            QTimer::singleShot(seconds * 1000, window, [window] {
                BenchClock::report("rss-kb", statusKb("VmRSS"));
                BenchClock::report("hwm-kb", statusKb("VmHWM"));
                window->close();
            });
        };
    } else {
        hooks.loginShown = [](QDialog *login) {
            // Had the dialog been exposed already, its first paint would be missed here.
            const QWindow *handle = login->windowHandle();
            BenchClock::report("exposed-at-hook", handle && handle->isExposed() ? 1 : 0);
            new BenchClock::FirstPaint(login, [login] {
                QTimer::singleShot(0, login, &QDialog::reject);
            });
        };
    }
    return runTerminal(argc, argv, hooks);
}
