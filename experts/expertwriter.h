#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <list>
#include <mutex>
#include <thread>

// One thread that writes the terminal's frames to all expert processes. Writing to a process
// that sleeps wakes it, and that wake-up costs the writer more than everything else a price
// does for an expert; here the GUI thread only queues the frame, and the thread, woken at most
// once for a burst of frames (a price for every chart), writes them all. Each queue keeps its
// frames in order; one that its process does not read waits without holding up the others.
class ExpertWriter final
{
public:
    class Queue;

    static ExpertWriter &instance();
    ~ExpertWriter();
    Q_DISABLE_COPY_MOVE(ExpertWriter)

    // A queue writing to a duplicate of fd, which the thread closes with the queue.
    Queue *open(int fd);
    // What is not written yet is dropped; the queue is gone once the thread has seen it.
    void close(Queue *queue);
    void send(Queue *queue, const QByteArray &frame);
    // Bytes queued and not yet written.
    qsizetype pending(const Queue *queue) const;

private:
    ExpertWriter() = default;
    void run();
    void wake();

    mutable std::mutex m_mutex;
    std::list<Queue *> m_queues;
    std::thread m_thread;
    int m_wakeFd = -1;
    bool m_sleeping = false;
    bool m_quit = false;
};
