#pragma once

#include "testenv.h"
#include "ui/mainwindow.h"

#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <memory>

// The base of the suites that run the main window without a server: isolated user state,
// whatever the session sends goes to a closed loopback port, and each window opens as a first
// start opens it (no stored geometry, dock state or charts). A step that goes wrong fails the
// running test.
class OfflineWindowTest : public QObject
{
    Q_DISABLE_COPY_MOVE(OfflineWindowTest)

protected:
    OfflineWindowTest();

    // A new window in place of the last one, shown and active; size, when given, replaces
    // the first view's.
    void openWindow(QSize size = {});
    // A greeting with the named five-digit symbols and no prices.
    static QJsonObject helloWith(const QStringList &names);

    TestEnv m_env;
    std::unique_ptr<MainWindow> m_window;
};
