#include "look/sounds.h"

#include <QSoundEffect>
#include <QUrl>

#include <array>

namespace {

SoundObserver &observer()
{
    static SoundObserver current;
    return current;
}

} // namespace

QSoundEffect *soundPlayer(SoundKind kind)
{
    if (kind < SoundOpen || kind > SoundError)
        return nullptr;
    // Plain pointers, never deleted: the players live as long as the process.
    static std::array<QSoundEffect *, 4> players{};
    QSoundEffect *&player = players[static_cast<size_t>(kind)];
    if (!player) {
        player = new QSoundEffect;
        player->setSource(QUrl::fromLocalFile(soundFilePath(kind)));
        player->setVolume(0.7f);
    }
    return player;
}

void playSound(SoundKind kind)
{
    QSoundEffect *player = soundPlayer(kind);
    if (!player)
        return;
    if (observer())
        observer()(kind);
    player->play();
}

void setSoundObserver(SoundObserver replacement)
{
    observer() = std::move(replacement);
}
