// The expert a saved layout keeps per chart: what is stored for a running expert, and what a
// stored entry may name before the terminal attaches it (a script of the Experts folder, an
// account), with a reason for everything else.

#include "experts/savedexpert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestSavedExpert : public QObject
{
    Q_OBJECT

private slots:
    void keptForAScriptOfTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("kept"); // the file name kept, empty: nothing kept
        const QString folder = u"/home/t/.local/share/Korvane/Terminal/Experts"_qs;
        QTest::newRow("a script of the folder")
            << folder + u"/MA_Cross.js" << u"a1"_qs << u"MA_Cross.js"_qs;
        QTest::newRow("the folder written another way")
            << folder + u"/./sub/../MA_Cross.js" << u"a1"_qs << u"MA_Cross.js"_qs;
        QTest::newRow("a script elsewhere") << u"/tmp/MA_Cross.js"_qs << u"a1"_qs << QString();
        QTest::newRow("a script in a folder below")
            << folder + u"/old/MA_Cross.js" << u"a1"_qs << QString();
        QTest::newRow("no account yet") << folder + u"/MA_Cross.js" << QString() << QString();
    }

    void keptForAScriptOfTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, account);
        QFETCH(QString, kept);
        const auto saved =
            SavedExpert::of(path, account, u"/home/t/.local/share/Korvane/Terminal/Experts"_qs);
        QCOMPARE(saved ? saved->fileName : QString(), kept);
        if (!saved)
            return;
        // What is written is read back as it was.
        QString error;
        QCOMPARE(SavedExpert::read(saved->toJson(), &error), saved);
        QCOMPARE(saved->path(u"/x/Experts"_qs), u"/x/Experts/MA_Cross.js"_qs);
        QCOMPARE(saved->name(), u"MA_Cross"_qs);
    }

    void storedEntryRead_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("error"); // empty: read
        QTest::newRow("a script and an account")
            << QByteArray(R"({"file":"RSI_Reversal.js","account":"acc-1"})") << QString();
        QTest::newRow("not an object")
            << QByteArray(R"("MA_Cross.js")") << u"the entry is not an object"_qs;
        QTest::newRow("a path up and out")
            << QByteArray(R"({"file":"../../bin/evil.js","account":"a"})")
            << u"\"../../bin/evil.js\" is not the name of a script in the Experts folder"_qs;
        QTest::newRow("an absolute path")
            << QByteArray(R"({"file":"/etc/evil.js","account":"a"})")
            << u"\"/etc/evil.js\" is not the name of a script in the Experts folder"_qs;
        QTest::newRow("a hidden file") << QByteArray(R"({"file":".x.js","account":"a"})")
                                       << u"\".x.js\" is not the name of a script in the "
                                          u"Experts folder"_qs;
        QTest::newRow("no script") << QByteArray(R"({"file":"notes.txt","account":"a"})")
                                   << u"\"notes.txt\" is not the name of a script in the "
                                      u"Experts folder"_qs;
        QTest::newRow("a number for the file") << QByteArray(R"({"file":7,"account":"a"})")
                                               << u"\"\" is not the name of a script in the "
                                                  u"Experts folder"_qs;
        QTest::newRow("no account")
            << QByteArray(R"({"file":"MA_Cross.js"})") << u"it names no account"_qs;
    }

    void storedEntryRead()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, error);
        const QJsonDocument document = QJsonDocument::fromJson("[" + stored + "]");
        QString why;
        const auto saved = SavedExpert::read(document.array().at(0), &why);
        QCOMPARE(why, error);
        QCOMPARE(saved.has_value(), error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSavedExpert)
#include "test_savedexpert.moc"
