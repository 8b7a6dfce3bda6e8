#include "experts/expertsfolderwatcher.h"

#include "experts/expertsfolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

namespace {

constexpr int pollMs = 3000;
// Scripts are small; past this a file is compared by its size and time alone.
constexpr qint64 maxDigestBytes = qint64{16} * 1024 * 1024;

// Read whole every time: a file's time moves in steps of the system's clock tick, so two saves
// of the same size may carry the same time.
ExpertsFolderWatcher::Fingerprint readPrint(const QFileInfo &info)
{
    ExpertsFolderWatcher::Fingerprint print{
        info.size(), info.lastModified().toMSecsSinceEpoch(), {}};
    // Only a regular file is read: a pipe named like a script would hold the terminal.
    QFile file(info.filePath());
    if (!info.isFile() || info.size() > maxDigestBytes || !file.open(QIODevice::ReadOnly))
        return print;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    print.digest = hash.result();
    return print;
}

// Saved again unchanged is not a change; without a digest the size and time are all there is.
bool sameContent(const ExpertsFolderWatcher::Fingerprint &a,
                 const ExpertsFolderWatcher::Fingerprint &b)
{
    if (!a.digest.isEmpty() && !b.digest.isEmpty())
        return a.digest == b.digest;
    return a.size == b.size && a.modified == b.modified && a.digest == b.digest;
}

} // namespace

ExpertsFolderWatcher::ExpertsFolderWatcher(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_watcher(new QFileSystemWatcher(this)),
      m_settle(new QTimer(this)), m_poll(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(300);
    connect(m_settle, &QTimer::timeout, this, &ExpertsFolderWatcher::rescan);
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &ExpertsFolderWatcher::rescan);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ExpertsFolderWatcher::scheduleRescan);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            &ExpertsFolderWatcher::scheduleRescan);

    m_paths = ExpertsFolder::scan(m_folder);
    for (const QString &path : std::as_const(m_paths))
        m_fingerprints.insert(path, readPrint(QFileInfo(path)));
    watch();
}

ExpertsFolderWatcher::~ExpertsFolderWatcher() = default;

void ExpertsFolderWatcher::setSettleMs(int ms)
{
    m_settle->setInterval(ms);
}

void ExpertsFolderWatcher::scheduleRescan()
{
    m_settle->start();
}

void ExpertsFolderWatcher::rescan()
{
    m_settle->stop();
    const QStringList paths = ExpertsFolder::scan(m_folder);
    QHash<QString, Fingerprint> prints;
    QStringList modified;
    for (const QString &path : paths) {
        const auto before = m_fingerprints.constFind(path);
        const Fingerprint print = readPrint(QFileInfo(path));
        if (before != m_fingerprints.cend() && !sameContent(*before, print))
            modified.append(path);
        prints.insert(path, print);
    }
    QStringList removed;
    for (const QString &path : std::as_const(m_paths)) {
        if (!prints.contains(path))
            removed.append(path);
    }
    m_fingerprints = std::move(prints);
    const bool listChanged = paths != m_paths;
    m_paths = paths;
    // An editor that saves by writing a new file over the old one leaves the watch on a file
    // that is gone: watch what the name holds now.
    if (!modified.isEmpty())
        m_watcher->removePaths(modified);
    watch();

    if (listChanged)
        emit expertsChanged(m_paths);
    for (const QString &path : std::as_const(removed))
        emit expertRemoved(path);
    for (const QString &path : std::as_const(modified))
        emit expertModified(path);
}

void ExpertsFolderWatcher::watch()
{
    QSet<QString> wanted;
    if (QFileInfo(m_folder).isDir()) {
        wanted.insert(m_folder);
        for (const QString &path : std::as_const(m_paths))
            wanted.insert(path);
    } else {
        // A folder removed (or not made yet) is watched for through the nearest folder above
        // it that exists, so that it is seen when it comes back.
        QString above = QFileInfo(m_folder).absolutePath();
        while (!QFileInfo(above).isDir() && QFileInfo(above).absolutePath() != above)
            above = QFileInfo(above).absolutePath();
        if (QFileInfo(above).isDir())
            wanted.insert(above);
    }
    QStringList stale;
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString &path : watched) {
        if (!wanted.remove(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    const QStringList failed =
        wanted.isEmpty() ? QStringList() : m_watcher->addPaths(wanted.values());
    // No watch to be had (a full watch table, a file system without notices): look instead.
    if (failed.isEmpty() && !m_watcher->directories().isEmpty())
        m_poll->stop();
    else if (!m_poll->isActive())
        m_poll->start();
}
