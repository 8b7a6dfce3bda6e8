#include "look/sounds.h"

#include "testenv.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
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
    void playersFinishLoading();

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
    // volume() reports the player's own setting until its sound is loaded, then the audio
    // output's, which on a machine without an audio device reads 1 whatever was set; how far
    // the load has come here depends on the machine's load.
    if (player->status() != QSoundEffect::Ready || !QMediaDevices::audioOutputs().isEmpty())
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

// A load still running when the process ends leaves the loader's buffers behind; at the end the
// players wait for their loads. Every kind's load ends in time.
void TestSounds::playersFinishLoading()
{
    for (SoundKind kind : {SoundOpen, SoundClose, SoundFill, SoundError})
        QVERIFY(soundPlayer(kind));
    QVERIFY(waitForSoundsLoaded(30000));
    for (SoundKind kind : {SoundOpen, SoundClose, SoundFill, SoundError}) {
        const QSoundEffect::Status status = soundPlayer(kind)->status();
        // Ready, or Error for the file an earlier case deleted: anything but still loading.
        QVERIFY2(status != QSoundEffect::Loading && status != QSoundEffect::Null,
                 qPrintable(QString::number(int(status))));
    }
}

QTEST_MAIN(TestSounds)
#include "test_sounds.moc"
