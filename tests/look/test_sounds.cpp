#include "look/sounds.h"

#include "testenv.h"

#include <QFile>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>

class TestSounds : public QObject
{
    Q_OBJECT

private slots:
    void observerSeesEachPlayback();
    void playerIsCreatedOnceWithItsFile_data();
    void playerIsCreatedOnceWithItsFile();
    void repeatedPlaybackReusesFileAndPlayer();
    void unknownKindIsIgnored();

private:
    TestEnv m_env;
};

void TestSounds::observerSeesEachPlayback()
{
    QList<SoundKind> played;
    setSoundObserver([&played](SoundKind kind) { played.append(kind); });
    playSound(SoundFill);
    playSound(SoundError);
    playSound(SoundFill);
    setSoundObserver({});
    playSound(SoundOpen);
    QCOMPARE(played, (QList<SoundKind>{SoundFill, SoundError, SoundFill}));
}

void TestSounds::playerIsCreatedOnceWithItsFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("open") << int(SoundOpen);
    QTest::newRow("close") << int(SoundClose);
    QTest::newRow("fill") << int(SoundFill);
    QTest::newRow("error") << int(SoundError);
}

void TestSounds::playerIsCreatedOnceWithItsFile()
{
    QFETCH(int, kind);
    const auto soundKind = static_cast<SoundKind>(kind);
    QSoundEffect *player = soundPlayer(soundKind);
    QVERIFY(player);
    QCOMPARE(soundPlayer(soundKind), player);
    QVERIFY(!player->parent());
    QCOMPARE(player->source(), QUrl::fromLocalFile(soundFilePath(soundKind)));
    QCOMPARE(player->volume(), 0.7f);
    QVERIFY(QFile::exists(soundFilePath(soundKind)));
}

void TestSounds::repeatedPlaybackReusesFileAndPlayer()
{
    QSoundEffect *player = soundPlayer(SoundClose);
    const QString path = soundFilePath(SoundClose);
    QVERIFY(QFile::remove(path));

    int calls = 0;
    setSoundObserver([&calls](SoundKind) { ++calls; });
    playSound(SoundClose);
    playSound(SoundClose);
    setSoundObserver({});

    QCOMPARE(calls, 2);
    QCOMPARE(soundPlayer(SoundClose), player);
    // Not synthesised again: the deleted file stays deleted.
    QVERIFY(!QFile::exists(path));
}

void TestSounds::unknownKindIsIgnored()
{
    int calls = 0;
    setSoundObserver([&calls](SoundKind) { ++calls; });
    playSound(static_cast<SoundKind>(7));
    setSoundObserver({});
    QCOMPARE(calls, 0);
    QVERIFY(!soundPlayer(static_cast<SoundKind>(-1)));
    QVERIFY(soundFilePath(static_cast<SoundKind>(4)).isEmpty());
}

QTEST_MAIN(TestSounds)
#include "test_sounds.moc"
