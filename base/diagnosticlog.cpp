#include "base/diagnosticlog.h"

#include "base/privatetemp.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTime>

#include <atomic>
#include <cstdio>

namespace {

const QString logFileName = QStringLiteral("korvane-terminal.log");
const QString previousLogFileName = QStringLiteral("korvane-terminal.log.1");

std::atomic<qint64> logLimit{qint64{8} * 1024 * 1024};

} // namespace

qint64 diagnosticLogLimit()
{
    return logLimit.load(std::memory_order_relaxed);
}

void setDiagnosticLogLimit(qint64 bytes)
{
    logLimit.store(qMax<qint64>(bytes, 1), std::memory_order_relaxed);
}

QString redactSecrets(const QString &text)
{
    static const QRegularExpression bearer(QStringLiteral(R"((\bBearer\s+)[^\s"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression queryToken(QStringLiteral(R"(([?&;]token=)[^&\s#"']+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jsonToken(QStringLiteral(R"(("token"\s*:\s*")[^"]*)"));
    if (!text.contains(u"token", Qt::CaseInsensitive) &&
        !text.contains(u"bearer", Qt::CaseInsensitive))
        return text;
    QString out = text;
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(queryToken, QStringLiteral("\\1***"));
    out.replace(jsonToken, QStringLiteral("\\1***"));
    return out;
}

QString diagnosticLogPath()
{
    return PrivateTemp::path(logFileName);
}

void appendLog(const QString &message)
{
    QFile file;
    if (!PrivateTemp::open(file, logFileName,
                           QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    if (file.size() >= diagnosticLogLimit()) {
        // Lines may come from several threads: one of them starts the log again.
        static QMutex rotation;
        const QMutexLocker lock(&rotation);
        file.close();
        const QString current = PrivateTemp::path(logFileName);
        if (QFileInfo(current).size() >= diagnosticLogLimit())
            std::rename(QFile::encodeName(current).constData(),
                        QFile::encodeName(PrivateTemp::path(previousLogFileName)).constData());
        if (!PrivateTemp::open(file, logFileName,
                               QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
    }
    const QString line = QStringLiteral("%1  %2\n")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                  redactSecrets(message));
    file.write(line.toUtf8());
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    appendLog(QStringLiteral("[qt:%1] %2").arg(static_cast<int>(type)).arg(message));
}
