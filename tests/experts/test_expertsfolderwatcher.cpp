// The Experts folder followed on disk: each kind of change reported once its burst has settled,
// a save of the same content reported as nothing, other files ignored, and a folder that goes
// away and comes back.

#include "experts/expertsfolderwatcher.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

enum class Step
{
    Add,
    AddText,
    Change,
    SaveSame,
    Remove,
    Rename,
    RemoveFolder
};

struct Case
{
    Step step;
    QStringList listed;   // the folder's experts afterwards, by file name; empty: unchanged
    QStringList modified; // reported as changed, by file name
    QStringList removed;  // reported as gone, by file name
};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestExpertsFolderWatcher : public QObject
{
    Q_OBJECT

    TestEnv m_env;

    QString folder() const { return m_env.root() + QStringLiteral("/watched/Experts"); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    static QStringList names(const QStringList &paths)
    {
        QStringList result;
        for (const QString &path : paths)
            result << QFileInfo(path).fileName();
        return result;
    }
    static QStringList names(const QSignalSpy &spy)
    {
        QStringList result;
        for (const QList<QVariant> &args : spy)
            result << QFileInfo(args.at(0).toString()).fileName();
        return result;
    }

private slots:
    void init()
    {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
        write(folder() + u"/A.js", "function OnTick() {}\n");
        write(folder() + u"/B.js", "function OnTick() { Print(1); }\n");
    }

    void reportsEachChange_data()
    {
        QTest::addColumn<Case>("c");
        QTest::newRow("a new script is listed")
            << Case{Step::Add, {u"A.js"_qs, u"B.js"_qs, u"C.js"_qs}, {}, {}};
        QTest::newRow("a file that is no script is not") << Case{Step::AddText, {}, {}, {}};
        QTest::newRow("an edited script is changed") << Case{Step::Change, {}, {u"A.js"_qs}, {}};
        QTest::newRow("saving the same text changes nothing") << Case{Step::SaveSame, {}, {}, {}};
        QTest::newRow("a removed script leaves the list")
            << Case{Step::Remove, {u"B.js"_qs}, {}, {u"A.js"_qs}};
        QTest::newRow("a renamed script is gone under its old name")
            << Case{Step::Rename, {u"B.js"_qs, u"Z.js"_qs}, {}, {u"A.js"_qs}};
        QTest::newRow("a removed folder leaves nothing listed")
            << Case{Step::RemoveFolder, {u"(none)"_qs}, {}, {u"A.js"_qs, u"B.js"_qs}};
    }

    void reportsEachChange()
    {
        QFETCH(Case, c);
        ExpertsFolderWatcher watcher(folder());
        watcher.setSettleMs(50);
        QCOMPARE(names(watcher.paths()), (QStringList{u"A.js"_qs, u"B.js"_qs}));
        QSignalSpy listed(&watcher, &ExpertsFolderWatcher::expertsChanged);
        QSignalSpy modified(&watcher, &ExpertsFolderWatcher::expertModified);
        QSignalSpy removed(&watcher, &ExpertsFolderWatcher::expertRemoved);
        const QString a = folder() + u"/A.js";
        switch (c.step) {
        case Step::Add:
            write(folder() + u"/C.js", "function OnTick() {}\n");
            break;
        case Step::AddText:
            write(folder() + u"/notes.txt", "not a script");
            break;
        case Step::Change:
            // The same size: the text itself is compared.
            write(a, "function OnTock() {}\n");
            break;
        case Step::SaveSame:
            write(a, "function OnTick() {}\n");
            break;
        case Step::Remove:
            QVERIFY(QFile::remove(a));
            break;
        case Step::Rename:
            QVERIFY(QFile::rename(a, folder() + u"/Z.js"));
            break;
        case Step::RemoveFolder:
            QVERIFY(QDir(folder()).removeRecursively());
            break;
        }
        const QStringList expected =
            c.listed == QStringList{u"(none)"_qs} ? QStringList() : c.listed;
        if (!c.listed.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 5000);
            QCOMPARE(names(listed.at(0).at(0).toStringList()), expected);
            QCOMPARE(names(watcher.paths()), expected);
        }
        if (!c.modified.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(modified.size(), c.modified.size(), 5000);
        if (!c.removed.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(removed.size(), c.removed.size(), 5000);
        // Whatever else was to come has come by now.
        QTest::qWait(400);
        QCOMPARE(listed.size(), c.listed.isEmpty() ? 0 : 1);
        QCOMPARE(names(modified), c.modified);
        QCOMPARE(names(removed), c.removed);
    }

    // An editor's save is a burst of events (truncate, write, rename, chmod): one report.
    void burstIsOneReport()
    {
        ExpertsFolderWatcher watcher(folder());
        watcher.setSettleMs(150);
        QSignalSpy modified(&watcher, &ExpertsFolderWatcher::expertModified);
        QSignalSpy listed(&watcher, &ExpertsFolderWatcher::expertsChanged);
        const QString a = folder() + u"/A.js";
        for (int i = 0; i < 5; ++i) {
            write(folder() + u"/A.js.tmp",
                  "function OnTick() { var v = " + QByteArray::number(i) + "; }\n");
            QFile::remove(a);
            QVERIFY(QFile::rename(folder() + u"/A.js.tmp", a));
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(modified.size(), 1, 5000);
        QTest::qWait(400);
        QCOMPARE(modified.size(), 1);
        QCOMPARE(listed.size(), 0);
        // The file replaced by the rename is watched again: a later edit is seen too.
        write(a, "function OnTick() { var later = true; }\n");
        QTRY_COMPARE_WITH_TIMEOUT(modified.size(), 2, 5000);
    }

    // A folder made again after it was removed is followed again.
    void folderComesBack()
    {
        ExpertsFolderWatcher watcher(folder());
        watcher.setSettleMs(50);
        QSignalSpy listed(&watcher, &ExpertsFolderWatcher::expertsChanged);
        QVERIFY(QDir(m_env.root() + u"/watched"_qs).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() && watcher.paths().isEmpty(), 5000);
        QVERIFY(QDir().mkpath(folder()));
        write(folder() + u"/Back.js", "function OnTick() {}\n");
        QTRY_COMPARE_WITH_TIMEOUT(names(watcher.paths()), QStringList{u"Back.js"_qs}, 5000);
        write(folder() + u"/Later.js", "function OnTick() {}\n");
        QTRY_COMPARE_WITH_TIMEOUT(names(watcher.paths()),
                                  (QStringList{u"Back.js"_qs, u"Later.js"_qs}), 5000);
    }
};

QTEST_GUILESS_MAIN(TestExpertsFolderWatcher)
#include "test_expertsfolderwatcher.moc"
