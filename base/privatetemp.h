#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// Every file the terminal generates (diagnostic log, sounds, spin-box arrows, exported guide)
// lives in one folder of the current user's under the temporary location, readable by nobody
// else, so that other users of a shared temporary directory can neither read the files nor
// plant links in their place.
namespace PrivateTemp {

// The folder, created with mode 0700 when missing. Empty when no private folder can be had.
QString dir();

// dir() + "/" + fileName, or an empty string when there is no private folder.
QString path(const QString &fileName);

// Opens fileName inside the private folder, a regular file only and without waiting: a
// symbolic link, a pipe, a device or a directory at that path is never opened; this run's files
// move to a fresh private folder instead (said once on standard error). New files get mode
// 0600.
bool open(QFile &file, const QString &fileName, QIODevice::OpenMode mode);

// Writes a copy of a resource file (":/...") to fileName inside the private folder, replacing
// an earlier copy: the copy's path, or empty when it could not be written.
QString copyResource(const QString &resource, const QString &fileName);

} // namespace PrivateTemp
