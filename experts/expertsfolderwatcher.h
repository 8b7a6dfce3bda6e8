#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

// Follows the Experts folder while the terminal runs: experts added, removed or changed on disk
// are reported once a burst of file events has settled (an editor's save is several events).
// Where the platform cannot watch the folder, it is listed again every few seconds instead.
class ExpertsFolderWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertsFolderWatcher)

public:
    // Lists the folder now (paths() holds the result) and watches it from then on.
    explicit ExpertsFolderWatcher(const QString &folder, QObject *parent = nullptr);
    ~ExpertsFolderWatcher() override;

    // What a listed file held when it was last read.
    struct Fingerprint
    {
        qint64 size = 0;
        qint64 modified = 0; // ms since the epoch
        QByteArray digest;   // empty when the file could not be read
    };

    QString folder() const { return m_folder; }
    // The folder's experts as last listed: full paths of its "*.js" files, sorted by name.
    QStringList paths() const { return m_paths; }

    // How long the folder must stay quiet before it is listed again (300 ms unless set).
    void setSettleMs(int ms);
    // Lists the folder now and reports what changed since the last listing.
    void rescan();

signals:
    // The list of experts differs from the last one (a file was added, removed or renamed).
    void expertsChanged(const QStringList &paths);
    // An expert that was listed before holds other content now.
    void expertModified(const QString &path);
    // An expert that was listed before is gone (removed, or renamed to another name).
    void expertRemoved(const QString &path);

private:
    void scheduleRescan();
    void watch();

    QString m_folder;
    QStringList m_paths;
    QHash<QString, Fingerprint> m_fingerprints;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QTimer *m_poll = nullptr;
};
