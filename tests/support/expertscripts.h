#pragma once

#include <QString>
#include <QTemporaryDir>

// Expert scripts written on the fly into a temporary folder of the test's own.
class ExpertScripts final
{
public:
    // The path of name (such as "Probe.js") holding source.
    QString write(const QString &name, const QString &source);
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
