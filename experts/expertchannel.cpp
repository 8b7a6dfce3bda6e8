#include "experts/expertchannel.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype readBlock = qsizetype{64} * 1024;

} // namespace

ExpertChannel::ExpertChannel(int fd, quint32 maxFrame, QObject *parent)
    : QObject(parent), m_fd(fd), m_maxFrame(maxFrame)
{
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ExpertChannel::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &ExpertChannel::onWritable);
}

ExpertChannel::~ExpertChannel()
{
    close();
}

void ExpertChannel::writeThrough(ExpertWriter &writer)
{
    if (m_queue || m_fd < 0)
        return;
    m_writer = &writer;
    m_queue = writer.open(m_fd);
}

qsizetype ExpertChannel::pendingBytes() const
{
    if (m_queue)
        return m_writer->pending(m_queue);
    return m_out.size() - m_outPos;
}

bool ExpertChannel::send(const QByteArray &frame)
{
    if (m_end != End::Open)
        return false;
    if (m_queue) {
        m_writer->send(m_queue, frame);
        return true;
    }
    if (pendingBytes() == 0) {
        m_out.clear();
        m_outPos = 0;
        // Straight to the socket: a tick reaches the child without waiting for the event loop.
        const ssize_t written =
            ::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written == frame.size())
            return true;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            finish(errno == EPIPE || errno == ECONNRESET ? End::PeerClosed : End::Failed, true);
            return false;
        }
        m_out = frame.mid(written > 0 ? written : 0);
    } else {
        m_out.append(frame);
    }
    m_writeNotifier->setEnabled(true);
    return true;
}

bool ExpertChannel::writeSome()
{
    while (pendingBytes() > 0) {
        const ssize_t written = ::send(m_fd, m_out.constData() + m_outPos, size_t(pendingBytes()),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            m_outPos += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        finish(errno == EPIPE || errno == ECONNRESET ? End::PeerClosed : End::Failed, true);
        return false;
    }
    m_out.clear();
    m_outPos = 0;
    return true;
}

void ExpertChannel::onWritable()
{
    if (!writeSome())
        return;
    m_writeNotifier->setEnabled(pendingBytes() > 0);
}

bool ExpertChannel::flush(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_end == End::Open && pendingBytes() > 0) {
        if (!writeSome())
            return false;
        if (pendingBytes() == 0)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0 || ::poll(&p, 1, int(qMin<qint64>(left, 100))) < 0)
            return false;
    }
    return pendingBytes() == 0;
}

bool ExpertChannel::readSome(qsizetype limit)
{
    qsizetype total = 0;
    while (m_end == End::Open && (limit == 0 || total < limit)) {
        const qsizetype block = limit == 0 ? readBlock : qMin(readBlock, limit - total);
        const qsizetype old = m_in.size();
        m_in.resize(old + block);
        const ssize_t got = ::recv(m_fd, m_in.data() + old, size_t(block), MSG_DONTWAIT);
        m_in.resize(old + qMax<qsizetype>(got, 0));
        if (got > 0) {
            total += got;
            continue;
        }
        if (got == 0) {
            // Reported once what is left of the peer's frames has been handed over.
            finish(End::PeerClosed, false);
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        // A peer that ends with our frames unread resets the socket; what it sent before is
        // still handed over.
        if (errno == ECONNRESET) {
            finish(End::PeerClosed, false);
            return false;
        }
        finish(End::Failed, true);
        return false;
    }
    return m_end == End::Open;
}

void ExpertChannel::dispatch()
{
    if (m_dispatching)
        return; // a handler that ran the event loop: the outer loop goes on
    m_dispatching = true;
    ExpertWire::Type type{};
    QByteArrayView payload;
    for (;;) {
        // Checked again for every frame: a handler may have closed the channel. Frames read
        // before a failure are still handed over.
        if (m_fd < 0)
            break;
        const ExpertWire::Split split =
            ExpertWire::next(m_in, &m_inPos, m_maxFrame, &type, &payload);
        if (split == ExpertWire::Split::Incomplete)
            break;
        if (split == ExpertWire::Split::Invalid) {
            m_in.clear();
            m_inPos = 0;
            m_dispatching = false;
            finish(End::Invalid, true);
            return;
        }
        if (m_handler)
            m_handler(type, payload);
    }
    if (m_fd < 0) {
        m_in.clear();
        m_inPos = 0;
    }
    // Keep only the unread rest; a large buffer is given back once emptied.
    if (m_inPos > 0) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    if (m_in.isEmpty() && m_in.capacity() > 4 * readBlock)
        m_in = QByteArray();
    m_dispatching = false;
}

void ExpertChannel::onReadable()
{
    const bool open = readSome(m_chunk);
    dispatch();
    if (m_batchEnd && m_fd >= 0 && (m_end == End::Open || m_end == End::PeerClosed))
        m_batchEnd();
    if (!open && m_end == End::PeerClosed)
        emit ended(m_end);
}

void ExpertChannel::drain()
{
    if (m_fd < 0)
        return;
    if (m_end == End::Open)
        readSome(0);
    dispatch();
}

void ExpertChannel::finish(End why, bool notify)
{
    if (m_end != End::Open)
        return;
    m_end = why;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (notify)
        emit ended(why);
}

void ExpertChannel::close()
{
    if (m_end == End::Open)
        m_end = End::Closed;
    if (m_queue) {
        m_writer->close(m_queue);
        m_queue = nullptr;
    }
    if (m_fd < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    m_outPos = 0;
    // The frame being handled points into the input buffer: it goes when dispatch() ends.
    if (!m_dispatching) {
        m_in.clear();
        m_inPos = 0;
    }
}

// Here rather than with the layer's other meta-object code, so that korvane-expert, which needs
// this class but not the terminal's side, links only what it uses.
#include "moc_expertchannel.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
