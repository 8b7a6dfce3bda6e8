#include "experts/expertchild.h"

#include "experts/expertchannel.h"
#include "experts/expertengine.h"
#include "experts/experthost.h"
#include "experts/expertprocessmain.h"
#include "experts/experttext.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

using ExpertWire::Type;

// Queued lines beyond this wait for nothing: the terminal is not reading, so they are dropped.
constexpr qsizetype maxQueuedBytes = qsizetype{4} * 1024 * 1024;
constexpr qsizetype maxScriptBytes = qsizetype{16} * 1024 * 1024;
constexpr qsizetype maxTextBytes = qsizetype{1024} * 1024;
// How often, at most, the terminal hears how far the expert is.
constexpr qint64 idleEveryMs = 250;
constexpr std::size_t maxTimings = 1024;

ExpertChild *current = nullptr;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void onMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The channel belongs to the main thread; anything else goes where a crash report goes.
    if (current && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        current->console(static_cast<int>(type), message);
        return;
    }
    std::fprintf(stderr, "korvane-expert: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int ExpertChild::run(int argc, char **argv)
{
    return ExpertProcessMain::run<ExpertChild>(argc, argv, onMessage);
}

ExpertChild::ExpertChild(int channelFd, QObject *parent)
    : QObject(parent), m_channel(new ExpertChannel(channelFd, ExpertWire::maxFrameToChild, this)),
      m_engine(new ExpertEngine(ExpertEngine::Limits{}, this))
{
    m_clock.start();
    m_engine->setExternalTimer(true);
    m_channel->setHandler(
        [this](ExpertWire::Type type, QByteArrayView payload) { onFrame(type, payload); });
    m_channel->setBatchEnd([this] { runPending(); });
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &ExpertChild::sendIdle);
    connect(m_channel, &ExpertChannel::ended, this, [this] {
        // The terminal went away or sent something we cannot read: nothing left to do.
        if (!m_ending) {
            m_ending = true;
            emit finished(0);
        }
    });
    connect(m_engine, &ExpertEngine::log, this,
            [this](const QString &message) { line(Type::Log, message); });
    connect(m_engine, &ExpertEngine::stopped, this, &ExpertChild::sendStopped);
    connect(m_engine, &ExpertEngine::timerChanged, this, [this](int ms) {
        if (ms == m_timerMs && ms == 0)
            return;
        m_timerMs = ms;
        send(ExpertWire::Writer(Type::TimerSet).i32(ms).finish());
    });
    installHost();
    current = this;
}

ExpertChild::~ExpertChild()
{
    if (current == this)
        current = nullptr;
}

void ExpertChild::installHost()
{
    ExpertHost *host = m_engine->host();
    host->setCandles(&m_candles);
    host->bidFn = [this] { return m_bid; };
    host->askFn = [this] { return m_ask; };
    host->balanceFn = [this] { return m_balance; };
    host->equityFn = [this] { return m_equity; };
    // Orders sent but not yet in the trade list count as positions, so a signal that holds for
    // the whole bar orders once.
    host->positionsFn = [this] { return int(m_openIds.size()) + m_guard.count(m_clock.elapsed()); };
    host->orderFn = [this](const QString &side, double lots, double sl, double tp) {
        m_guard.orderSent();
        m_closeAllSent = false;
        send(ExpertWire::Writer(Type::Order)
                 .u8(side == u"SELL" ? 1 : 0)
                 .f64(lots)
                 .f64(sl)
                 .f64(tp)
                 .finish());
    };
    // Within one handler nothing can change between two close-alls: one request says it all.
    host->closeAllFn = [this] {
        if (std::exchange(m_closeAllSent, true))
            return;
        send(ExpertWire::Writer(Type::CloseAll).finish());
    };
    host->printFn = [this](const QString &message) { line(Type::Print, message); };
    host->alertFn = [this](const QString &message) { line(Type::Alert, message); };
    // Only the last comment of a handler is ever seen: the chart paints after it.
    host->commentFn = [this](const QString &text) {
        m_comment = ExpertText::comment(text);
        m_commentChanged = true;
    };
}

void ExpertChild::sendReady(bool filtered, const QString &note)
{
    send(ExpertWire::Writer(Type::Ready)
             .u32(ExpertWire::protocolVersion)
             .u8(filtered ? 1 : 0)
             .text(note)
             .finish());
}

void ExpertChild::send(const QByteArray &frame)
{
    m_channel->send(frame);
}

void ExpertChild::line(Type type, const QString &text)
{
    // The engine's own lines (loaded, errors, stops) always pass; the script's are limited.
    if (type != Type::Log) {
        if (!m_lines.admit(m_clock.elapsed()))
            return;
        if (m_channel->pendingBytes() > maxQueuedBytes) {
            m_lines.addDropped(1);
            return;
        }
    }
    send(ExpertWire::Writer(type).text(ExpertText::line(text)).finish());
}

void ExpertChild::console(int type, const QString &text)
{
    if (!m_lines.admit(m_clock.elapsed()))
        return;
    if (m_channel->pendingBytes() > maxQueuedBytes) {
        m_lines.addDropped(1);
        return;
    }
    send(ExpertWire::Writer(Type::Console).i32(type).text(ExpertText::line(text)).finish());
}

void ExpertChild::endHandler()
{
    m_closeAllSent = false;
    if (std::exchange(m_commentChanged, false))
        send(ExpertWire::Writer(Type::Comment).text(m_comment).finish());
    if (const qint64 dropped = m_lines.takeAllDropped())
        send(ExpertWire::Writer(Type::Dropped)
                 .u32(quint32(qMin<qint64>(dropped, UINT_MAX)))
                 .finish());
}

void ExpertChild::sendStopped()
{
    if (std::exchange(m_stoppedSent, true))
        return;
    // After the closing message of the handler that stopped it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            endHandler();
            send(ExpertWire::Writer(Type::Stopped).finish());
            if (!m_ending) {
                m_ending = true;
                m_channel->flush(2000);
                emit finished(0);
            }
        },
        Qt::QueuedConnection);
}

void ExpertChild::fail()
{
    // The terminal sent something it never sends: end without another word.
    if (!m_ending) {
        m_ending = true;
        m_channel->close();
        emit finished(3);
    }
}

bool ExpertChild::readTail(ExpertWire::Reader &in)
{
    const quint32 from = in.u32();
    if (!in.ok() || from > quint32(m_candles.size()))
        return false;
    m_candles.resize(from);
    in.candles(m_candles, ExpertWire::historyPart);
    if (!in.ok())
        return false;
    m_engine->host()->seriesChangedFrom(from);
    return true;
}

void ExpertChild::onFrame(Type type, QByteArrayView payload)
{
    if (m_ending)
        return;
    ExpertWire::Reader in(payload);
    switch (type) {
    case Type::Init:
        runPending();
        onInit(in);
        return;
    case Type::History:
        m_candles.clear();
        in.candles(m_candles, ExpertWire::historyPart);
        if (!in.done())
            return fail();
        m_engine->host()->seriesChangedFrom(0);
        return;
    case Type::Tail:
        if (!readTail(in) || !in.done())
            return fail();
        return;
    case Type::Tick:
        onTick(in);
        return;
    case Type::Account:
        m_balance = in.f64();
        m_equity = in.f64();
        if (!in.done())
            return fail();
        return;
    case Type::Trades:
        m_openIds = in.texts(1000000, 1024);
        if (!in.done())
            return fail();
        m_guard.tradesShown(m_openIds, m_clock.elapsed());
        return;
    case Type::Answer: {
        const bool accepted = in.u8() != 0;
        if (!in.done())
            return fail();
        m_guard.orderAnswered(accepted, m_clock.elapsed());
        return;
    }
    case Type::Timer:
        if (!in.done())
            return fail();
        ++m_received;
        m_timerPending = true;
        return;
    case Type::Stop: {
        const QString reason = in.text(maxTextBytes);
        if (!in.done())
            return fail();
        // What came before the stop runs first.
        runPending();
        onStop(reason);
        return;
    }
    default:
        return fail();
    }
}

void ExpertChild::onInit(ExpertWire::Reader &in)
{
    const QString fileName = in.text(4096);
    const QString source = in.text(maxScriptBytes);
    m_symbol = in.text(4096);
    m_digits = in.i32();
    const int budgetMs = in.i32();
    const int orderLimit = in.i32();
    const qint64 orderWindowMs = in.i64();
    const int linesPerSecond = in.i32();
    if (!in.done() || m_initialised)
        return fail();
    m_initialised = true;
    m_engine->setHandlerBudgetMs(budgetMs);
    m_engine->host()->setOrderLimit(orderLimit, orderWindowMs);
    m_engine->host()->setSymbol(m_symbol);
    m_engine->host()->setDigits(m_digits);
    m_lines.setRate(linesPerSecond);

    QString error;
    const bool loaded = m_engine->loadSource(fileName, source, &error);
    endHandler();
    if (loaded) {
        send(ExpertWire::Writer(Type::Loaded).finish());
        return;
    }
    send(ExpertWire::Writer(Type::LoadFailed).text(ExpertText::line(error)).finish());
    m_stoppedSent = true;
    m_ending = true;
    m_channel->flush(2000);
    emit finished(0);
}

void ExpertChild::onTick(ExpertWire::Reader &in)
{
    const qint64 sent = in.i64();
    const double bid = in.f64();
    const double ask = in.f64();
    if (!readTail(in) || !in.done())
        return fail();
    m_bid = bid;
    m_ask = ask;
    m_tickSentNs = sent;
    ++m_received;
    m_tickPending = true;
}

void ExpertChild::runPending()
{
    if (m_ending)
        return;
    if (std::exchange(m_tickPending, false)) {
        const qint64 start = nowNs();
        m_engine->tick();
        const qint64 end = nowNs();
        if (m_timings.size() < maxTimings)
            m_timings.emplace_back(start - m_tickSentNs, end - start);
        endHandler();
    }
    if (std::exchange(m_timerPending, false)) {
        m_engine->fireTimer();
        endHandler();
    }
    m_handled = m_received;
    scheduleIdle();
}

void ExpertChild::scheduleIdle()
{
    if (m_handled == m_reported || m_idleTimer.isActive() || m_ending)
        return;
    const qint64 since = m_clock.elapsed() - m_reportedAt;
    if (since >= idleEveryMs)
        sendIdle();
    else
        m_idleTimer.start(int(idleEveryMs - since));
}

void ExpertChild::sendIdle()
{
    if (m_ending)
        return;
    ExpertWire::Writer idle(Type::Idle);
    idle.i64(qint64(m_handled)).u32(quint32(m_timings.size()));
    for (const auto &[latency, handler] : m_timings)
        idle.i64(latency).i64(handler);
    send(idle.finish());
    m_timings.clear();
    m_reported = m_handled;
    m_reportedAt = m_clock.elapsed();
}

void ExpertChild::onStop(const QString &reason)
{
    if (reason.isEmpty())
        m_engine->stop();
    else
        m_engine->stopWithReason(reason);
    // A stop of an expert that was not running says so too.
    sendStopped();
}

// Here rather than with the layer's other meta-object code, so that korvane-expert, which needs
// this class but not the terminal's side, links only what it uses.
#include "moc_expertchild.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
