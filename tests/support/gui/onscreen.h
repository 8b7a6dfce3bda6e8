#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// What a window shows on screen: its backing store, with every partial repaint in it (a
// grab() would paint the whole window afresh).
inline QImage onScreen(QWidget *window)
{
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
