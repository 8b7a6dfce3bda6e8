#include "experts/expertsfolder.h"

#include "base/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ExpertsFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Experts");
}

void installExamples(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return;
    if (!dir.entryList({QStringLiteral("*.js")}, QDir::Files).isEmpty())
        return;
    for (const QString &name : {QStringLiteral("MA_Cross.js"), QStringLiteral("RSI_Reversal.js")}) {
        const QString target = dir.filePath(name);
        if (QFile::copy(u":/examples/" + name, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                              QFile::WriteUser);
    }
}

QStringList scan(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    const QStringList names = dir.entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths.append(dir.filePath(name));
    return paths;
}

QString exportGuide()
{
    return PrivateTemp::copyResource(QStringLiteral(":/ea_guide.html"),
                                     QStringLiteral("Korvane-EA-Guide.html"));
}

} // namespace ExpertsFolder
