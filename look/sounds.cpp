#include "look/sounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSoundEffect>
#include <QUrl>

#include <array>

namespace {

SoundObserver &observer()
{
    static SoundObserver current;
    return current;
}

std::array<QSoundEffect *, 4> &players()
{
    static std::array<QSoundEffect *, 4> created{};
    return created;
}

// Run as the application object goes away. The multimedia library loads a player's sound on a
// thread of its own; a load still under way when the process ends leaves its buffers behind,
// so the players finish loading first and are then torn down while the application still
// exists.
void endPlayers()
{
    waitForSoundsLoaded(5000);
    for (QSoundEffect *&player : players()) {
        delete player;
        player = nullptr;
    }
}

} // namespace

bool waitForSoundsLoaded(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto loading = [] {
        for (const QSoundEffect *player : players())
            if (player && player->status() == QSoundEffect::Loading)
                return true;
        return false;
    };
    // The player learns of the finished load through an event on this thread.
    while (loading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !loading();
}

QSoundEffect *soundPlayer(SoundKind kind)
{
    if (kind < SoundOpen || kind > SoundError)
        return nullptr;
    // The players live as long as the application object.
    QSoundEffect *&player = players()[static_cast<size_t>(kind)];
    if (!player) {
        static const bool ended = [] {
            qAddPostRoutine(endPlayers);
            return true;
        }();
        Q_UNUSED(ended)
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
