#include "selfsignedcertificate.h"

#include <QProcess>

bool SelfSignedCertificate::make()
{
    if (!m_dir.isValid())
        return false;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   keyPath(), QStringLiteral("-out"), certificatePath(), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

QString SelfSignedCertificate::certificatePath() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

QString SelfSignedCertificate::keyPath() const
{
    return m_dir.filePath(QStringLiteral("key.pem"));
}

QStringList SelfSignedCertificate::simArguments() const
{
    return {QStringLiteral("--tls"), certificatePath(), keyPath()};
}
