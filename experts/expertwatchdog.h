#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

class QJSEngine;

// One thread for every expert engine that interrupts a script call running past its budget,
// through the script engine's interruption flag. Arming and disarming a call are two atomic
// stores and a clock read on the calling thread; the thread itself sleeps until the nearest
// deadline (or one budget when nothing is armed), so a normal call costs nothing measurable.
class ExpertWatchdog final
{
public:
    class Slot;

    static ExpertWatchdog &instance();
    ~ExpertWatchdog();
    Q_DISABLE_COPY_MOVE(ExpertWatchdog)

    // A slot for one script engine; remove it before the engine goes away.
    Slot *add(QJSEngine *engine, int budgetMs);
    void remove(Slot *slot);

    // Around one call into the script. disarm() says whether the call was interrupted; the
    // engine's flag is cleared again before it returns, so the next call runs normally.
    static void arm(Slot *slot);
    static bool disarm(Slot *slot);
    static void setBudget(Slot *slot, int budgetMs);

private:
    ExpertWatchdog() = default;
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::list<Slot *> m_slots;
    std::thread m_thread;
    bool m_quit = false;
};
