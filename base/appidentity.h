#pragma once

#include <QString>

// The terminal's identity as the toolkit, the desktop and the update checker see it.
namespace AppIdentity {

// The build's version ("1.0.1").
QString version();
// The desktop entry's id (the .desktop file's name without the suffix); on Wayland it is the
// window's application id, on X11 the window class is the application name.
QString desktopFileName();
// Organization "Korvane", application "Korvane Terminal" and the version; no application
// object is needed.
void apply();

} // namespace AppIdentity
