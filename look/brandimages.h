#pragma once

#include <QIcon>
#include <QPixmap>

// The brand's painted images. Only the logo is an image file (":/logo.png"); the banner and
// the splash card are painted on each call.

// Navy banner with the logo, the gradient wordmark and the subtitle, laid out from the height.
QPixmap brandBanner(int width, int height);

// The 480 x 280 start-up card: banner, version line and a one-pixel frame.
QPixmap splashPixmap();

// The logo, read from the resources once and kept for the whole process.
const QPixmap &logoPixmap();

// A copy of the process-wide application icon: the logo drawn at 16, 32, 48, 64, 128 and 256
// pixels (the files the desktop entry's hicolor icons are installed from).
QIcon appIcon();
