#include "base/soundfiles.h"

#include "base/privatetemp.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

qint16 sample(const QByteArray &wav, qsizetype index)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index);
}

QByteArray kindWav(SoundKind kind)
{
    return synthesizeWav(soundTones(kind), soundLength(kind));
}

} // namespace

class TestSoundFiles : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs the error sound not yet written in this process.
    void plantedLinkIsNotFollowed();
    void wavHeaderAndSize_data();
    void wavHeaderAndSize();
    void everyToneStartsAtZero_data();
    void everyToneStartsAtZero();
    void openIsSilentAfterItsLastTone();
    void samplesStayWithinTheEnvelope();
    void degenerateInput();
    void fileIsWrittenOncePerProcess();

private:
    TestEnv m_env;
};

void TestSoundFiles::wavHeaderAndSize_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<quint32>("dataSize");

    QTest::newRow("open") << int(SoundOpen) << QStringLiteral("korvane-open.wav") << quint32(24696);
    QTest::newRow("close") << int(SoundClose) << QStringLiteral("korvane-close.wav")
                           << quint32(26460);
    QTest::newRow("fill") << int(SoundFill) << QStringLiteral("korvane-fill.wav") << quint32(19404);
    QTest::newRow("error") << int(SoundError) << QStringLiteral("korvane-error.wav")
                           << quint32(24696);
}

void TestSoundFiles::wavHeaderAndSize()
{
    QFETCH(int, kind);
    QFETCH(QString, fileName);
    QFETCH(quint32, dataSize);

    const auto soundKind = static_cast<SoundKind>(kind);
    QCOMPARE(soundFileName(soundKind), fileName);
    const QByteArray wav = kindWav(soundKind);
    QCOMPARE(wav.size(), qsizetype(44 + dataSize));
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(le32(wav, 4), dataSize + 36);
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le32(wav, 16), 16u);
    QCOMPARE(le16(wav, 20), quint16(1));
    QCOMPARE(le16(wav, 22), quint16(1));
    QCOMPARE(le32(wav, 24), 44100u);
    QCOMPARE(le32(wav, 28), 88200u);
    QCOMPARE(le16(wav, 32), quint16(2));
    QCOMPARE(le16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(le32(wav, 40), dataSize);

    // The fill file's size field, byte by byte: 19440 = 0x4BF0.
    if (soundKind == SoundFill)
        QCOMPARE(wav.mid(4, 4), QByteArray::fromHex("f04b0000"));

    // The file on disk holds exactly these bytes (the error sound's name is held by the link
    // planted above, so that file was never written).
    if (soundKind == SoundError)
        return;
    QFile file(soundFilePath(soundKind));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QCOMPARE(file.readAll(), wav);
    QCOMPARE(QFileInfo(file.fileName()).fileName(), fileName);
    QCOMPARE(QFileInfo(file.fileName()).absolutePath(),
             QFileInfo(PrivateTemp::dir()).absoluteFilePath());
}

void TestSoundFiles::everyToneStartsAtZero_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("toneStart");

    QTest::newRow("open first") << int(SoundOpen) << 0;
    QTest::newRow("open second") << int(SoundOpen) << 3969;
    QTest::newRow("close first") << int(SoundClose) << 0;
    QTest::newRow("close second") << int(SoundClose) << 3969;
    QTest::newRow("fill") << int(SoundFill) << 0;
    QTest::newRow("error") << int(SoundError) << 0;
}

void TestSoundFiles::everyToneStartsAtZero()
{
    QFETCH(int, kind);
    QFETCH(int, toneStart);

    const QByteArray wav = kindWav(static_cast<SoundKind>(kind));
    QCOMPARE(sample(wav, toneStart), qint16(0));
    // ...and is audible a few milliseconds later.
    qint16 peak = 0;
    for (int i = toneStart + 200; i < toneStart + 800; ++i)
        peak = std::max<qint16>(peak, static_cast<qint16>(qAbs(sample(wav, i))));
    QVERIFY2(peak > 2000, qPrintable(QString::number(peak)));
}

void TestSoundFiles::openIsSilentAfterItsLastTone()
{
    const QByteArray wav = kindWav(SoundOpen);
    const qsizetype count = (wav.size() - 44) / 2;
    QCOMPARE(count, qsizetype(12348));
    QVERIFY(sample(wav, 10142) != 0);
    for (qsizetype i = 10143; i < count; ++i) {
        if (sample(wav, i) != 0)
            QFAIL(qPrintable(QStringLiteral("sample %1 is not silent").arg(i)));
    }
}

void TestSoundFiles::samplesStayWithinTheEnvelope()
{
    // The error sound's two tones overlap: their sum peaks below 0.7 of full scale.
    const QByteArray wav = kindWav(SoundError);
    int peak = 0;
    for (qsizetype i = 0; i < 12348; ++i)
        peak = std::max(peak, qAbs(int(sample(wav, i))));
    QVERIFY(peak > 10000);
    QVERIFY(peak <= int(0.7 * 32767));

    // A hand-checked sample: 1000 Hz, t = 100 / 44100 s, past the attack.
    const QByteArray one = synthesizeWav({{1000, 0, 0.1}}, 0.1);
    const double t = 1000.0 / 44100;
    const double expected =
        std::exp(-4 * t / 0.1) * 0.35 * std::sin(2 * std::numbers::pi * 1000 * t) * 32767;
    QCOMPARE(sample(one, 1000), qint16(static_cast<int>(expected)));
}

void TestSoundFiles::degenerateInput()
{
    // No tones: a header and silence.
    const QByteArray silent = synthesizeWav({}, 0.01);
    QCOMPARE(silent.size(), qsizetype(44 + 2 * 441));
    QCOMPARE(silent.mid(44), QByteArray(qsizetype{2} * 441, '\0'));
    // Zero or negative length: only the header, with a zero data size.
    for (double length : {0.0, -1.0}) {
        const QByteArray empty = synthesizeWav({{440, 0, 0.1}}, length);
        QCOMPARE(empty.size(), qsizetype(44));
        QCOMPARE(le32(empty, 40), 0u);
        QCOMPARE(le32(empty, 4), 36u);
    }
    // Tones that are empty, start late or run past the end are skipped or cut.
    const QByteArray cut = synthesizeWav({{440, 0, 0}, {440, 5, 1}, {440, 0.005, 10}}, 0.01);
    QCOMPARE(cut.size(), qsizetype(44 + 2 * 441));
    QCOMPARE(sample(cut, 100), qint16(0));
    QVERIFY(sample(cut, 440) != 0);
}

void TestSoundFiles::fileIsWrittenOncePerProcess()
{
    const QString path = soundFilePath(SoundClose);
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::remove(path));
    // The path is remembered; the file is not written again.
    QCOMPARE(soundFilePath(SoundClose), path);
    QVERIFY(!QFile::exists(path));
}

void TestSoundFiles::plantedLinkIsNotFollowed()
{
    // Someone links the error sound's name to a file of the user's before the first playback.
    const QString victim = m_env.root() + u"/victim.txt";
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString planted = PrivateTemp::path(soundFileName(SoundError));
    QFile::remove(planted);
    QVERIFY(QFile::link(victim, planted));

    // The link is left alone; the sound goes to a fresh private folder instead.
    const QString written = soundFilePath(SoundError);
    QVERIFY(written != planted);
    QVERIFY(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

QTEST_GUILESS_MAIN(TestSoundFiles)
#include "test_soundfiles.moc"
