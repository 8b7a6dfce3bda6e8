#include "testenv.h"

#include "experts/expertprocess.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir());
    qputenv("TMPDIR", tempDir().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
    // Experts run in the build's own expert program, not one beside the test.
    const QString expert = qEnvironmentVariable("KORVANE_EXPERT_BINARY");
    if (!expert.isEmpty())
        ExpertProcess::setProgram(expert);
}

QString TestEnv::configDir() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString TestEnv::tempDir() const
{
    return m_dir.filePath(QStringLiteral("tmp"));
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
