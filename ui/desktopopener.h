#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// Hands a file, a folder or a web page to the desktop's programs. A desktop may have none for
// it (a bare window manager, a container without a browser): then a message over parent says
// so with the path or address to open by hand, and the diagnostic log keeps a line.
namespace DesktopOpener {

// what: the thing opened, as the message names it ("the Experts folder"). True when the
// desktop took it.
bool open(const QUrl &url, const QString &what, QWidget *parent);

} // namespace DesktopOpener
