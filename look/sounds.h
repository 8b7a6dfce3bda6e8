#pragma once

#include "base/soundfiles.h"

#include <functional>

class QSoundEffect;

// Plays the kind's sound and returns at once. The first call for a kind writes its file and
// creates its player; later calls only start that player again.
void playSound(SoundKind kind);

// The kind's shared player (volume 0.7, source the kind's file), created on first use and kept
// until the application object ends, when the players finish loading and are torn down. Null
// for an unknown kind.
QSoundEffect *soundPlayer(SoundKind kind);

// Waits, handling events, until no player is still loading its sound; false when the time ran
// out first.
bool waitForSoundsLoaded(int timeoutMs);

// Test seam: told of every playSound() call, so tests see which sound played without
// listening. An empty function removes it.
using SoundObserver = std::function<void(SoundKind kind)>;
void setSoundObserver(SoundObserver observer);
