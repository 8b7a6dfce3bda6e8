#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A certificate for 127.0.0.1 that nobody trusts, with its key, for the simulator's --tls: made
// by openssl, valid for a day, in a folder of its own that goes with it.
class SelfSignedCertificate final
{
public:
    SelfSignedCertificate() = default;
    Q_DISABLE_COPY_MOVE(SelfSignedCertificate)

    // False when openssl is missing or fails; the suites skip then.
    bool make();

    QString certificatePath() const;
    QString keyPath() const;
    // The simulator's arguments that serve it: --tls <certificate> <key>.
    QStringList simArguments() const;

private:
    QTemporaryDir m_dir;
};
