#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

namespace BenchClock {

// Wall-clock nanoseconds, comparable with the driver's clock taken just before the launch.
inline long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline void report(const char *key, long long value)
{
    std::printf("%s %lld\n", key, value);
    std::fflush(stdout);
}

// Reports the first paint event of any widget inside a window that the filter accepts, then
// calls done with that window, once.
class FirstPaint final : public QObject
{
public:
    using Filter = std::function<bool(const QWidget *window)>;
    using Done = std::function<void(QWidget *window)>;

    FirstPaint(Filter filter, Done done) : m_filter(std::move(filter)), m_done(std::move(done))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_fired) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && m_filter(widget->window())) {
                m_fired = true;
                report("first-paint-ns", nowNs());
                QCoreApplication::instance()->removeEventFilter(this);
                m_done(widget->window());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Filter m_filter;
    Done m_done;
    bool m_fired = false;
};

} // namespace BenchClock
