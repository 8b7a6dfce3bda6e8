#include "base/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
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

QString usualDir(const QString &base)
{
    return base + u"/korvane-" + QString::number(::geteuid());
}

// A new folder of our own beside the usual one, which nobody else can have prepared.
QString freshDir(const QString &base)
{
    QByteArray pattern = QFile::encodeName(usualDir(base) + u"-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

QString resolveDir(const QString &base)
{
    QString wanted = usualDir(base);
    const QByteArray native = QFile::encodeName(wanted);
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateDir(native))
            return wanted;
    }
    // The usual name is taken by something we cannot trust: use a fresh unique folder.
    return freshDir(base);
}

QMutex &dirMutex()
{
    static QMutex mutex;
    return mutex;
}

// The folder chosen per temporary location; it must stay the same for the whole run.
QHash<QString, QString> &resolvedDirs()
{
    static QHash<QString, QString> resolved;
    return resolved;
}

// Opens a regular file (or makes one) without following a link and without waiting: a pipe or
// a device at the path would block the open or the writes. Sets planted when something other
// than a regular file is in the way.
int openRegular(const QString &target, int flags, bool *planted)
{
    *planted = false;
    const int fd = ::open(QFile::encodeName(target).constData(), flags | O_NONBLOCK, 0600);
    if (fd < 0) {
        // A link, a pipe nobody reads (or a device that is not there), a directory.
        *planted = errno == ELOOP || errno == ENXIO || errno == EISDIR;
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *planted = true;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

} // namespace

namespace PrivateTemp {

QString dir()
{
    const QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    QMutexLocker lock(&dirMutex());
    QHash<QString, QString> &resolved = resolvedDirs();
    auto it = resolved.constFind(base);
    if (it != resolved.constEnd() && isPrivateDir(QFile::encodeName(*it)))
        return *it;
    QString folder = resolveDir(base);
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
    QString opened = target;
    bool planted = false;
    int fd = openRegular(opened, flags, &planted);
    if (planted) {
        // Someone planted a link, a pipe or the like at the file's path, inside a folder that
        // only we could write to. Never follow or wait on it, but do not go quiet either: move
        // every generated file of this run to a fresh folder and say so where the user can see
        // it.
        const QString base = QDir::tempPath();
        const QString fresh = freshDir(base);
        if (fresh.isEmpty())
            return false;
        {
            QMutexLocker lock(&dirMutex());
            resolvedDirs().insert(base, fresh);
        }
        std::fprintf(stderr,
                     "korvane: %s is not a regular file (a link, a pipe or the like) and is not "
                     "opened; this run's files go to %s\n",
                     QFile::encodeName(target).constData(), QFile::encodeName(fresh).constData());
        std::fflush(stderr);
        opened = fresh + u'/' + fileName;
        fd = openRegular(opened, flags, &planted);
    }
    if (fd < 0)
        return false;
    file.setFileName(opened);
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

QString copyResource(const QString &resource, const QString &fileName)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QFile target;
    if (!open(target, fileName, QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray bytes = source.readAll();
    if (target.write(bytes) != bytes.size())
        return {};
    target.close();
    // A file opened through the private folder's descriptor carries no name of its own.
    return path(fileName);
}

} // namespace PrivateTemp
