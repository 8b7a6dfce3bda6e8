#pragma once

#include <QString>
#include <QSystemTrayIcon>

#include <functional>

// Desktop notifications through the tray icon. Every notification of the terminal goes
// through show(), so tests can watch them with an observer instead of a real desktop.
namespace TrayNotifier {

using Observer = std::function<void(const QString &title, const QString &message,
                                    QSystemTrayIcon::MessageIcon icon)>;

// Shows the message on the tray icon (when there is one) and tells the observer.
void show(QSystemTrayIcon *tray, const QString &title, const QString &message,
          QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information, int timeoutMs = 5000);

// Installs an observer for tests; an empty function removes it.
void setObserver(Observer observer);

} // namespace TrayNotifier
