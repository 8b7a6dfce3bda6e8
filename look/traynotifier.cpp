#include "look/traynotifier.h"

namespace {

TrayNotifier::Observer &observer()
{
    static TrayNotifier::Observer current;
    return current;
}

} // namespace

namespace TrayNotifier {

void show(QSystemTrayIcon *tray, const QString &title, const QString &message,
          QSystemTrayIcon::MessageIcon icon, int timeoutMs)
{
    if (observer())
        observer()(title, message, icon);
    if (tray)
        tray->showMessage(title, message, icon, timeoutMs);
}

void setObserver(Observer replacement)
{
    observer() = std::move(replacement);
}

} // namespace TrayNotifier
