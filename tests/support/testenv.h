#pragma once

#include <QString>
#include <QTemporaryDir>

// Isolates a test from the real user's state: settings, standard paths and the temporary
// folder all point into a fresh directory that is removed afterwards, and experts run in the
// build's korvane-expert. Create one before the first use of SettingsStore (in initTestCase or
// at the top of main).
class TestEnv final
{
public:
    TestEnv();
    Q_DISABLE_COPY_MOVE(TestEnv)

    QString root() const { return m_dir.path(); }
    QString configDir() const;
    QString tempDir() const;

private:
    QTemporaryDir m_dir;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();
