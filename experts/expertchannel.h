#pragma once

#include "experts/expertwire.h"
#include "experts/expertwriter.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

// One end of the local socket between the terminal and an expert process, carrying the frames
// of ExpertWire. Sending writes at once when the socket takes it (no event-loop turn in
// between), and keeps the rest until the socket can take more. Receiving reads at most a
// chunk per wake-up, so a peer that sends without pause cannot hold the event loop, and hands
// every complete frame to the handler in order. A frame over the limit, or the peer going
// away, closes the channel.
class ExpertChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertChannel)

public:
    using Handler = std::function<void(ExpertWire::Type type, QByteArrayView payload)>;

    enum class End
    {
        Open,
        PeerClosed,
        Invalid, // a frame of length 0 or over the limit
        Failed,  // a read or write error
        Closed,  // close() was called
    };

    // Takes the descriptor of a connected stream socket and makes it non-blocking; closed with
    // the channel.
    ExpertChannel(int fd, quint32 maxFrame, QObject *parent = nullptr);
    ~ExpertChannel() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Called after the frames of each wake-up have been handed over.
    void setBatchEnd(std::function<void()> done) { m_batchEnd = std::move(done); }
    // Bytes read per wake-up at most (0: whatever is there).
    void setReadChunk(qsizetype bytes) { m_chunk = bytes; }
    // Frames are written by the writer thread from here on (the terminal's side), not at once
    // on this thread.
    void writeThrough(ExpertWriter &writer);

    // False once the channel is closed.
    bool send(const QByteArray &frame);
    qsizetype pendingBytes() const;
    // Waits until everything queued is written or the time is up (the child before it exits).
    bool flush(int timeoutMs);

    // Reads and hands over whatever the peer has sent already, however much (after it ended).
    void drain();
    void close();
    End end() const { return m_end; }
    bool isOpen() const { return m_end == End::Open; }

signals:
    // The channel closed by itself (not through close()).
    void ended(ExpertChannel::End why);

private:
    void onReadable();
    void onWritable();
    // Reads at most limit bytes (0: until the socket is empty); false when the channel ended.
    bool readSome(qsizetype limit);
    void dispatch();
    bool writeSome();
    void finish(End why, bool notify);

    int m_fd = -1;
    quint32 m_maxFrame = 0;
    qsizetype m_chunk = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_in;
    qsizetype m_inPos = 0;
    QByteArray m_out;
    qsizetype m_outPos = 0;
    Handler m_handler;
    std::function<void()> m_batchEnd;
    ExpertWriter *m_writer = nullptr;
    ExpertWriter::Queue *m_queue = nullptr;
    End m_end = End::Open;
    bool m_dispatching = false;
};
