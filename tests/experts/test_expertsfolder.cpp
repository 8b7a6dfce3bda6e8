#include "experts/expertsfolder.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestExpertsFolder : public QObject
{
    Q_OBJECT

    TestEnv m_env;

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    // A folder of the test's own: the standard location is shared by every test process.
    QString folder() const { return m_env.root() + QStringLiteral("/data/Experts"); }
    void cleanup() { QDir(folder()).removeRecursively(); }

    void folderUnderApplicationData()
    {
        QVERIFY(ExpertsFolder::path().endsWith(QStringLiteral("/Experts")));
    }

    void installsIntoAMissingFolder()
    {
        const QString folder = this->folder();
        ExpertsFolder::installExamples(folder);
        const QStringList paths = ExpertsFolder::scan(folder);
        QCOMPARE(paths, (QStringList{folder + QStringLiteral("/MA_Cross.js"),
                                     folder + QStringLiteral("/RSI_Reversal.js")}));
        for (const QString &path : paths) {
            const QFile::Permissions p = QFileInfo(path).permissions();
            QVERIFY(p.testFlag(QFile::WriteOwner));
            QVERIFY(!p.testFlag(QFile::WriteOther));
            QVERIFY(!p.testFlag(QFile::ReadOther));
            QFile installed(path);
            QVERIFY(installed.open(QIODevice::ReadOnly));
            QFile resource(u":/examples/" + QFileInfo(path).fileName());
            QVERIFY(resource.open(QIODevice::ReadOnly));
            QCOMPARE(installed.readAll(), resource.readAll());
        }
    }

    void onlyATextFileStillInstalls()
    {
        const QString folder = this->folder();
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/notes.txt"), "x");
        ExpertsFolder::installExamples(folder);
        QCOMPARE(ExpertsFolder::scan(folder).size(), 2);
    }

    void anExpertOfTheUsersInstallsNothing()
    {
        const QString folder = this->folder();
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/Mine.js"), "var a;");
        QDir().mkpath(folder + QStringLiteral("/sub.js")); // a folder is not an expert
        ExpertsFolder::installExamples(folder);
        QCOMPARE(ExpertsFolder::scan(folder), QStringList{folder + QStringLiteral("/Mine.js")});
    }

    void guideExportedPrivately()
    {
        const QString first = ExpertsFolder::exportGuide();
        QVERIFY(!first.isEmpty());
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("Korvane-EA-Guide.html"));
        QVERIFY(!QFileInfo(first).permissions().testFlag(QFile::ReadOther));
        writeFile(first, "an older, longer copy of something else entirely");
        const QString second = ExpertsFolder::exportGuide();
        QCOMPARE(second, first);
        QFile exported(second);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        QVERIFY(text.startsWith("<!DOCTYPE html>"));
        QVERIFY(text.contains("Korvane Terminal — Expert Advisors API v1."));
    }
};

QTEST_GUILESS_MAIN(TestExpertsFolder)
#include "test_expertsfolder.moc"
