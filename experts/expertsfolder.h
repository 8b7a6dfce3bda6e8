#pragma once

#include <QString>
#include <QStringList>

// Where experts live and what ships with them: the "Experts" folder under the per-user
// application data location, the two example experts and the exported guide page.
namespace ExpertsFolder {

QString path();

// Creates the folder when missing and, if it holds no "*.js" file, copies the example experts
// into it, writable by their owner (a copy of a resource is read-only). Existing files are
// never overwritten.
void installExamples(const QString &folder);

// Full paths of the folder's "*.js" files, sorted by name.
QStringList scan(const QString &folder);

// Writes the guide page to "Korvane-EA-Guide.html" in the terminal's private temporary folder,
// replacing an earlier copy; the file's path, or empty when it could not be written.
QString exportGuide();

} // namespace ExpertsFolder
