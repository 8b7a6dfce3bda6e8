#include "base/soundfiles.h"

#include "base/privatetemp.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kKinds = 4;

bool validKind(SoundKind kind)
{
    return kind >= SoundOpen && kind <= SoundError;
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray synthesizeWav(const QList<Tone> &tones, double totalSeconds)
{
    const qint64 wanted = static_cast<qint64>(totalSeconds * kSampleRate);
    // A sane ceiling (ten minutes) keeps a wild length from exhausting memory.
    const qint64 n = std::clamp<qint64>(wanted, 0, qint64(600) * kSampleRate);
    std::vector<double> buffer(static_cast<size_t>(n), 0.0);

    for (const Tone &tone : tones) {
        const qint64 s0 = static_cast<qint64>(tone.start * kSampleRate);
        const qint64 length = static_cast<qint64>(tone.length * kSampleRate);
        if (length <= 0 || s0 < 0)
            continue;
        for (qint64 i = 0; i < length && s0 + i < n; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            const double envelope =
                std::exp(-4.0 * t / tone.length) * std::min(1.0, t / 0.012) * 0.35;
            buffer[static_cast<size_t>(s0 + i)] +=
                envelope * std::sin(2.0 * std::numbers::pi * tone.frequency * t);
        }
    }

    const quint32 dataSize = static_cast<quint32>(2 * n);
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataSize));
    out.append("RIFF", 4);
    appendLe32(out, dataSize + 36);
    out.append("WAVEfmt ", 8);
    appendLe32(out, 16);
    appendLe16(out, 1);
    appendLe16(out, 1);
    appendLe32(out, kSampleRate);
    appendLe32(out, kSampleRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.append("data", 4);
    appendLe32(out, dataSize);
    for (double x : buffer) {
        const auto sample = static_cast<qint16>(std::clamp(x, -1.0, 1.0) * 32767.0);
        appendLe16(out, static_cast<quint16>(sample));
    }
    return out;
}

QString soundFileName(SoundKind kind)
{
    switch (kind) {
    case SoundOpen:
        return QStringLiteral("korvane-open.wav");
    case SoundClose:
        return QStringLiteral("korvane-close.wav");
    case SoundFill:
        return QStringLiteral("korvane-fill.wav");
    case SoundError:
        return QStringLiteral("korvane-error.wav");
    }
    return {};
}

QList<Tone> soundTones(SoundKind kind)
{
    switch (kind) {
    case SoundOpen:
        return {{660, 0.00, 0.09}, {880, 0.09, 0.14}};
    case SoundClose:
        return {{880, 0.00, 0.09}, {587, 0.09, 0.16}};
    case SoundFill:
        return {{1046, 0.00, 0.16}};
    case SoundError:
        // Two close low tones beat at 10 Hz.
        return {{160, 0.00, 0.22}, {150, 0.00, 0.22}};
    }
    return {};
}

double soundLength(SoundKind kind)
{
    switch (kind) {
    case SoundOpen:
        return 0.28;
    case SoundClose:
        return 0.30;
    case SoundFill:
        return 0.22;
    case SoundError:
        return 0.28;
    }
    return 0;
}

QString soundFilePath(SoundKind kind)
{
    if (!validKind(kind))
        return {};
    static std::array<std::optional<QString>, kKinds> files;
    std::optional<QString> &entry = files[static_cast<size_t>(kind)];
    if (entry)
        return *entry;

    const QString name = soundFileName(kind);
    const QByteArray bytes = synthesizeWav(soundTones(kind), soundLength(kind));
    QFile file;
    // Never through a link someone planted in the folder: the open fails instead.
    if (PrivateTemp::open(file, name, QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
    }
    entry = PrivateTemp::path(name);
    return *entry;
}
