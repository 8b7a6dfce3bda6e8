#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The terminal's four feedback sounds, synthesised as small mono 16-bit WAV files. This half
// needs no audio device and no widgets; playback lives in look/sounds.h.

enum SoundKind
{
    SoundOpen = 0,
    SoundClose = 1,
    SoundFill = 2,
    SoundError = 3
};

// One decaying sine tone: frequency in Hz, start and length in seconds.
struct Tone
{
    double frequency = 0;
    double start = 0;
    double length = 0;
};

// A complete 44100 Hz mono 16-bit WAV file (44-byte header plus samples) of the summed tones,
// totalSeconds long including any silence after the last tone.
QByteArray synthesizeWav(const QList<Tone> &tones, double totalSeconds);

// The file name, tones and total length that make up each kind.
QString soundFileName(SoundKind kind);
QList<Tone> soundTones(SoundKind kind);
double soundLength(SoundKind kind);

// The kind's WAV file in the private temporary folder, written on the first call of the
// process and never looked at again. A failed write is not reported; the path stays the same.
QString soundFilePath(SoundKind kind);
