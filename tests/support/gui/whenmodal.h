#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs act on the next modal dialog of type T as soon as it is up and has the keyboard (widget
// suites only). A modal dialog is shown before the window system activates it: keys sent in
// between would go to the window behind. A dialog never activated is acted on after two
// seconds all the same, so that a suite fails on what it checks rather than waiting.
template <typename T> void whenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, act = std::move(act), waited = 0]() mutable {
                         auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
                         if (!dialog)
                             return;
                         if (!dialog->isActiveWindow() && ++waited < 100)
                             return;
                         timer->deleteLater();
                         act(dialog);
                     });
    timer->start();
}
