// The terminal's own start-up, measured through its start-up hooks.
//   KORVANE_BENCH_MODE=paint   report the login dialog's first paint, then cancel the login
//   KORVANE_BENCH_MODE=memory  log in with KORVANE_BENCH_EMAIL / KORVANE_BENCH_PASSWORD, let the
//                              session stream for KORVANE_BENCH_SECONDS (60), report the
//                              resident memory and close the window
//   KORVANE_BENCH_MODE=window  log in as for memory, then drive the first chart window with
//                              mouse moves and prices and report their paint costs
//                              (windowdriver.h)
//   KORVANE_BENCH_MODE=latency log in as for memory, then follow the feed's prices to the
//                              screen (latencydriver.h)
#include "benchclock.h"
#include "latencydriver.h"
#include "windowdriver.h"

#include "app/startup.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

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

// In paint mode the watch starts with the application object, so that the login dialog's first
// paint is seen however early it comes; the start-up hooks run only after the dialog is shown.
void watchLoginPaint()
{
    const QByteArray mode = qgetenv("KORVANE_BENCH_MODE");
    if (mode == "memory" || mode == "window" || mode == "latency")
        return;
    auto *watcher = new BenchClock::FirstPaint(
        [](const QWidget *window) { return window->inherits("LoginDialog"); },
        [](QWidget *window) {
            if (auto *login = qobject_cast<QDialog *>(window))
                QTimer::singleShot(0, login, &QDialog::reject);
        });
    watcher->setParent(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchLoginPaint)

int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv("KORVANE_BENCH_MODE");
    StartupHooks hooks;
    if (mode == "memory" || mode == "window" || mode == "latency") {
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
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(password, &press);
        };
        hooks.sessionShown = [mode](QWidget *window) {
            if (mode == "window") {
                WindowDriver::start(window);
                return;
            }
            if (mode == "latency") {
                LatencyDriver::start(window);
                return;
            }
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
    }
    return runTerminal(argc, argv, hooks);
}
