#include "app/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A folder we may use: a real directory (not a link), ours, and closed to others.
bool isPrivateDir(const QByteArray &path)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString resolveDir(const QString &base)
{
    const QString wanted = base + u"/korvane-" + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(wanted);
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateDir(native))
            return wanted;
    }
    // The usual name is taken by something we cannot trust: use a fresh unique folder.
    QByteArray pattern = QFile::encodeName(wanted + u"-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}
#endif

} // namespace

namespace PrivateTemp {

QString dir()
{
    const QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    // The fallback folder, when one was needed, must stay the same for the whole run.
    static QMutex mutex;
    static QHash<QString, QString> resolved;
    QMutexLocker lock(&mutex);
    auto it = resolved.constFind(base);
    if (it != resolved.constEnd() && isPrivateDir(QFile::encodeName(*it)))
        return *it;
    const QString folder = resolveDir(base);
    if (!folder.isEmpty())
        resolved.insert(base, folder);
    return folder;
#else
    // The per-user temporary folder of Windows is already private to the user.
    const QString folder = base + u"/Korvane";
    QDir().mkpath(folder);
    return folder;
#endif
}

QString path(const QString &fileName)
{
    const QString folder = dir();
    if (folder.isEmpty())
        return {};
    return folder + u'/' + fileName;
}

bool open(QFile &file, const QString &fileName, QIODevice::OpenMode mode)
{
    const QString target = path(fileName);
    if (target.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    int flags = O_CLOEXEC | O_NOFOLLOW;
    if (mode & QIODevice::WriteOnly) {
        flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
        flags |= O_CREAT;
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
        else if (mode & QIODevice::Truncate || !(mode & QIODevice::ReadOnly))
            flags |= O_TRUNC;
    } else {
        flags |= O_RDONLY;
    }
    const int fd = ::open(QFile::encodeName(target).constData(), flags, 0600);
    if (fd < 0)
        return false;
    file.setFileName(target);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(target);
    return file.open(mode);
#endif
}

} // namespace PrivateTemp
