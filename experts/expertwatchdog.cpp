#include "experts/expertwatchdog.h"

#include <QJSEngine>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 idle = 0;
constexpr qint64 fired = -1;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

class ExpertWatchdog::Slot
{
public:
    QJSEngine *engine = nullptr;
    ExpertWatchdog *owner = nullptr;
    std::atomic<qint64> budgetNs{0};
    // idle, fired, or the deadline of the running call in steady-clock nanoseconds.
    std::atomic<qint64> deadline{idle};
};

ExpertWatchdog &ExpertWatchdog::instance()
{
    static ExpertWatchdog watchdog;
    return watchdog;
}

ExpertWatchdog::~ExpertWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

ExpertWatchdog::Slot *ExpertWatchdog::add(QJSEngine *engine, int budgetMs)
{
    auto *slot = new Slot;
    slot->engine = engine;
    slot->owner = this;
    slot->budgetNs = qint64(std::max(budgetMs, 1)) * 1000000;
    {
        std::lock_guard lock(m_mutex);
        m_slots.push_back(slot);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
    return slot;
}

void ExpertWatchdog::remove(Slot *slot)
{
    {
        // Under the lock: a firing in progress finishes before the engine can go away.
        std::lock_guard lock(m_mutex);
        m_slots.remove(slot);
    }
    delete slot;
}

void ExpertWatchdog::setBudget(Slot *slot, int budgetMs)
{
    slot->budgetNs = qint64(std::max(budgetMs, 1)) * 1000000;
    slot->owner->m_wake.notify_all();
}

void ExpertWatchdog::arm(Slot *slot)
{
    slot->deadline.store(nowNs() + slot->budgetNs.load(std::memory_order_relaxed),
                         std::memory_order_release);
}

bool ExpertWatchdog::disarm(Slot *slot)
{
    if (slot->deadline.exchange(idle, std::memory_order_acq_rel) != fired)
        return false;
    // The watchdog sets the flag while holding the lock, so once we hold it the flag is set
    // and clearing it cannot be overtaken.
    std::lock_guard lock(slot->owner->m_mutex);
    slot->engine->setInterrupted(false);
    return true;
}

void ExpertWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_slots.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const qint64 now = nowNs();
        // A call armed after this pass cannot expire before one budget from now.
        qint64 next = now + 1000000000;
        for (Slot *slot : m_slots) {
            next = std::min(next, now + slot->budgetNs.load(std::memory_order_relaxed));
            qint64 deadline = slot->deadline.load(std::memory_order_acquire);
            if (deadline <= 0)
                continue;
            if (deadline > now) {
                next = std::min(next, deadline);
                continue;
            }
            if (slot->deadline.compare_exchange_strong(deadline, fired))
                slot->engine->setInterrupted(true);
        }
        m_wake.wait_for(lock, std::chrono::nanoseconds(std::max<qint64>(next - now, 1000000)));
    }
}
