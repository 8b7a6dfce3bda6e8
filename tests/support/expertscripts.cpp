#include "expertscripts.h"

#include <QFile>

QString ExpertScripts::write(const QString &name, const QString &source)
{
    QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(source.toUtf8());
    return path;
}
