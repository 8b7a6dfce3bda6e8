#include "experts/expertwriter.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class ExpertWriter::Queue
{
public:
    int fd = -1;
    // Appended to by the caller under the lock; moved to `writing` by the thread.
    QByteArray waiting;
    // The thread's own: written without the lock.
    QByteArray writing;
    qsizetype written = 0;
    // What of `writing` is left, for pending() to read without the thread's buffer.
    std::atomic<qsizetype> left{0};
    bool closing = false;
    bool failed = false;
};

ExpertWriter &ExpertWriter::instance()
{
    static ExpertWriter writer;
    return writer;
}

ExpertWriter::~ExpertWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Queue *queue : m_queues) {
        ::close(queue->fd);
        delete queue;
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

ExpertWriter::Queue *ExpertWriter::open(int fd)
{
    auto *queue = new Queue;
    queue->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard lock(m_mutex);
    if (m_wakeFd < 0)
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_queues.push_back(queue);
    return queue;
}

void ExpertWriter::close(Queue *queue)
{
    {
        std::lock_guard lock(m_mutex);
        queue->closing = true;
        queue->waiting.clear();
    }
    wake();
}

void ExpertWriter::send(Queue *queue, const QByteArray &frame)
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        if (queue->closing || queue->failed)
            return;
        queue->waiting.append(frame);
        // Awake, the thread looks at every queue again before it sleeps: no need to wake it.
        sleeping = std::exchange(m_sleeping, false);
    }
    if (sleeping)
        wake();
}

qsizetype ExpertWriter::pending(const Queue *queue) const
{
    std::lock_guard lock(m_mutex);
    return queue->waiting.size() + queue->left.load(std::memory_order_relaxed);
}

void ExpertWriter::wake()
{
    const quint64 one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

void ExpertWriter::run()
{
    std::vector<Queue *> work;
    std::vector<pollfd> waits;
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        work.clear();
        for (auto it = m_queues.begin(); it != m_queues.end();) {
            Queue *queue = *it;
            if (queue->closing) {
                ::close(queue->fd);
                delete queue;
                it = m_queues.erase(it);
                continue;
            }
            if (queue->written == queue->writing.size() && !queue->waiting.isEmpty()) {
                queue->writing = std::move(queue->waiting);
                queue->waiting = QByteArray();
                queue->written = 0;
                queue->left.store(queue->writing.size(), std::memory_order_relaxed);
            }
            if (!queue->failed && queue->written < queue->writing.size())
                work.push_back(queue);
            ++it;
        }
        lock.unlock();
        waits.clear();
        bool progressed = false;
        for (Queue *queue : work) {
            while (queue->written < queue->writing.size()) {
                const ssize_t n = ::send(queue->fd, queue->writing.constData() + queue->written,
                                         size_t(queue->writing.size() - queue->written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    queue->written += n;
                    queue->left.store(queue->writing.size() - queue->written,
                                      std::memory_order_relaxed);
                    progressed = true;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    waits.push_back(pollfd{queue->fd, POLLOUT, 0});
                else
                    queue->failed = true; // the reading side hears of the end
                break;
            }
            if (queue->written == queue->writing.size() && queue->written > 0) {
                queue->writing = QByteArray();
                queue->written = 0;
            }
        }
        lock.lock();
        if (progressed)
            continue; // frames may have come meanwhile
        bool more = false;
        for (Queue *queue : m_queues)
            more = more || queue->closing ||
                   (!queue->failed && !queue->waiting.isEmpty() && queue->writing.isEmpty());
        if (more || m_quit)
            continue;
        m_sleeping = true;
        lock.unlock();
        waits.push_back(pollfd{m_wakeFd, POLLIN, 0});
        ::poll(waits.data(), nfds_t(waits.size()), -1);
        quint64 count = 0;
        (void)!::read(m_wakeFd, &count, sizeof count);
        lock.lock();
        m_sleeping = false;
    }
}
