#include "base/diagnosticlog.h"
#include "base/privatetemp.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QStringList logLines()
{
    QFile file(diagnosticLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestDiagnosticLog : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void init() { QFile::remove(diagnosticLogPath()); }

    void linesAreTimeStampedAndAppended()
    {
        appendLog(QStringLiteral("=== start ==="));
        appendLog(QStringLiteral("first run"));
        appendLog(QStringLiteral("=== start ==="));
        appendLog(QStringLiteral("second run"));
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 4);
        static const QRegularExpression format(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d  (.*)$)"));
        QStringList messages;
        for (const QString &line : lines) {
            const auto match = format.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            messages << match.captured(1);
        }
        QCOMPARE(messages,
                 QStringList({QStringLiteral("=== start ==="), QStringLiteral("first run"),
                              QStringLiteral("=== start ==="), QStringLiteral("second run")}));
    }

    // A flood of lines keeps at most two logs of about the limit each.
    void rotatesAtItsSizeLimit()
    {
        const QString previous = PrivateTemp::path(QStringLiteral("korvane-terminal.log.1"));
        QFile::remove(previous);
        setDiagnosticLogLimit(4096);
        for (int i = 0; i < 200; ++i)
            appendLog(QStringLiteral("line %1 ").arg(i) + QString(60, u'x'));
        setDiagnosticLogLimit(8 * 1024 * 1024);
        const qint64 line = 14 + 9 + 60 + 1;
        QVERIFY(QFileInfo(diagnosticLogPath()).size() < 4096 + line);
        QVERIFY(QFileInfo(previous).size() >= 4096);
        QVERIFY(QFileInfo(previous).size() < 4096 + line);
        QVERIFY(logLines().last().contains(u"line 199 "));
        QFile::remove(previous);
    }

    void toolkitMessagesCarryTheirType()
    {
        qInstallMessageHandler(qtMessageHandler);
        qWarning("socket went away");
        qInstallMessageHandler(nullptr);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(u"  [qt:1] socket went away"), qPrintable(lines.first()));
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bearer header") << "Authorization: Bearer abc.DEF-123"
                                       << "Authorization: Bearer ***";
        QTest::newRow("feed address")
            << "Connecting to ws://127.0.0.1:5001/ws/terminal?token=s3cr3t%2B failed"
            << "Connecting to ws://127.0.0.1:5001/ws/terminal?token=*** failed";
        QTest::newRow("token among other items") << "GET /x?a=1&token=zz&b=2"
                                                 << "GET /x?a=1&token=***&b=2";
        QTest::newRow("json member") << R"(body {"token":"tt","email":"e"})"
                                     << R"(body {"token":"***","email":"e"})";
        QTest::newRow("nothing secret") << "theme applied: dark"
                                        << "theme applied: dark";
    }
    void secretsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(redactSecrets(text), expected);
        appendLog(text);
        QVERIFY(logLines().value(0).endsWith(expected));
    }

    void folderIsPrivate()
    {
        const QString folder = PrivateTemp::dir();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        struct stat st
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // A folder left open to others is closed again.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QCOMPARE(PrivateTemp::dir(), folder);
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void plantedFileAtTheLogPathIsNotOpened_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a symbolic link") << u"link"_qs;
        QTest::newRow("a pipe nobody reads") << u"pipe"_qs;
        QTest::newRow("a pipe someone reads") << u"read pipe"_qs;
        QTest::newRow("a directory") << u"directory"_qs;
    }

    void plantedFileAtTheLogPathIsNotOpened()
    {
        QFETCH(QString, planted);
        const QString path = diagnosticLogPath();
        const QByteArray native = QFile::encodeName(path);
        const QString victim = m_env.root() + u"/victim.txt";
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
        file.close();
        int reader = -1;
        if (planted == u"link") {
            QVERIFY(QFile::link(victim, path));
        } else if (planted == u"directory") {
            QVERIFY(QDir().mkdir(path));
        } else {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            if (planted == u"read pipe")
                reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
        }

        // Standard error goes to a file while the lines are written, on a thread of their own:
        // an open that waits on the pipe must fail the test, not hang it.
        const QString errPath = m_env.root() + u"/stderr.txt";
        std::fflush(stderr);
        const int savedErr = ::dup(2);
        const int errFile =
            ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(savedErr >= 0 && errFile >= 0);
        ::dup2(errFile, 2);
        std::atomic<bool> written = false;
        std::thread writer([&written] {
            appendLog(QStringLiteral("must not land in what was planted"));
            appendLog(QStringLiteral("nor this one"));
            written = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!written && waited.elapsed() < 5000)
            QThread::msleep(10);
        const bool inTime = written;
        if (!inTime) {
            // Let a writer that waits on the pipe go.
            const int unblock = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
            writer.join();
            ::close(unblock);
        } else {
            writer.join();
        }
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        ::close(errFile);
        if (reader >= 0) {
            char buffer[64];
            QVERIFY(::read(reader, buffer, sizeof buffer) <= 0); // nothing came
            ::close(reader);
        }
        QVERIFY2(inTime, "the log waited on what was planted");

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
        // The log went on in a fresh private folder, and the run said where, once.
        const QString moved = diagnosticLogPath();
        QVERIFY(moved != path);
        QVERIFY(QFileInfo(moved).isFile() && !QFileInfo(moved).isSymLink());
        QCOMPARE(QFileInfo(QFileInfo(moved).absolutePath()).permissions().toInt() & 0x0077, 0);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().endsWith(u"must not land in what was planted"));
        QFile err(errPath);
        QVERIFY(err.open(QIODevice::ReadOnly));
        const QString said = QString::fromLocal8Bit(err.readAll());
        QCOMPARE(said.count(u'\n'), 1);
        QVERIFY2(said.contains(path) && said.contains(QFileInfo(moved).absolutePath()),
                 qPrintable(said));
    }

    void foreignFolderIsNotUsed()
    {
        // Someone planted a link where our folder would be: we go elsewhere.
        const QString base = m_env.root() + u"/shared-tmp";
        QVERIFY(QDir().mkpath(base));
        const QString planted = base + u"/korvane-" + QString::number(::geteuid());
        QVERIFY(QFile::link(m_env.root(), planted));
        qputenv("TMPDIR", base.toLocal8Bit());
        const QString folder = PrivateTemp::dir();
        qputenv("TMPDIR", m_env.tempDir().toLocal8Bit());
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != planted);
        QVERIFY(folder.startsWith(planted + u'-'));
        QVERIFY(!QFileInfo(folder).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticLog)
#include "test_diagnosticlog.moc"
