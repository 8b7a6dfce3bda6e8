#include "experts/expertprocess.h"

#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "experts/expertchannel.h"
#include "experts/expertlaunch.h"
#include "experts/expertsandbox.h"
#include "experts/experttext.h"
#include "experts/expertusage.h"
#include "experts/expertwriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <chrono>
#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using ExpertWire::Type;

// How often the process's processor time and memory are looked at, and its answers checked.
constexpr int monitorMs = 500;
// Beyond its budget, what a handler may take before its process counts as hung: a loaded
// machine and the collector both take their share, and the process reports only so often.
constexpr qint64 handlerGraceMs = 3250;
// Starting the program, its engine and the prelude, before the script's own budgets.
constexpr qint64 startGraceMs = 20000;
// More than this from one process within a second is no expert's output: its lines are limited
// to a few hundred kilobytes a second, its comments to one per handler.
constexpr qint64 maxInboundPerSecond = qint64{4} * 1024 * 1024;
// What one wake-up of the event loop reads at most, so that a flood cannot hold it.
constexpr qsizetype readChunk = qsizetype{256} * 1024;
constexpr qsizetype maxScriptBytes = qsizetype{16} * 1024 * 1024;
// After its last word, what a process may take to end by itself.
constexpr qint64 exitGraceMs = 3000;

QString programOverride;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString newTag(const QString &name)
{
    return QStringLiteral("EA %1 %2")
        .arg(name.left(40),
             QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0'));
}

} // namespace

ExpertProcess::Limits ExpertProcess::Limits::fromSettings()
{
    const SettingsStore &settings = SettingsStore::instance();
    Limits limits;
    limits.budgetMs = settings.expertHandlerBudgetMs();
    limits.orderLimit = settings.expertOrderLimit();
    limits.orderWindowSeconds = settings.expertOrderWindowSeconds();
    limits.memoryLimitMb = settings.expertMemoryLimitMb();
    limits.cpuSharePercent = settings.expertCpuSharePercent();
    limits.linesPerSecond = settings.expertLinesPerSecond();
    return limits;
}

ExpertProcess::ExpertProcess(const QString &path, const Limits &limits, QObject *parent)
    : QObject(parent), m_path(path), m_name(QFileInfo(path).completeBaseName()), m_limits(limits),
      m_lines(limits.linesPerSecond), m_scope(newTag(m_name))
{
    m_orders.set(limits.orderLimit, qint64(limits.orderWindowSeconds) * 1000);
    m_clock.start();
    m_monitor.setInterval(monitorMs);
    connect(&m_monitor, &QTimer::timeout, this, &ExpertProcess::onMonitor);
    m_handlerTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_handlerTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Running)
            sendTimer();
    });
}

ExpertProcess::~ExpertProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

void ExpertProcess::setProgram(const QString &path)
{
    programOverride = path;
}

QString ExpertProcess::program()
{
    if (!programOverride.isEmpty())
        return programOverride;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString found = findProgram(dir);
    return found.isEmpty() ? dir + QStringLiteral("/korvane-expert") : found;
}

QString ExpertProcess::findProgram(const QString &dir)
{
    // Beside the terminal in a build, in the package's private folder once installed; never
    // looked up on the search path.
    const QString candidates[] = {dir + QStringLiteral("/korvane-expert"),
                                  dir + QStringLiteral("/../lib/korvane-terminal/korvane-expert")};
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

qint64 ExpertProcess::processId() const
{
    return m_state == State::Done ? 0 : m_pid;
}

void ExpertProcess::setSymbol(const QString &symbol, int digits)
{
    m_symbol = symbol;
    m_digits = digits;
}

void ExpertProcess::setSeries(const QList<Candle> *candles)
{
    m_candles = candles;
    m_historyDirty = true;
}

void ExpertProcess::fail(const QString &error)
{
    m_state = State::Done;
    m_monitor.stop();
    emit loadFailed(error);
    emit finished();
}

void ExpertProcess::start()
{
    if (m_state != State::Idle)
        return;
    QFile file(m_path);
    const QFileInfo info(m_path);
    // Only a regular file: a pipe or device there would hold the terminal on open or read.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(tr("Cannot open %1").arg(m_path));
    if (file.size() > maxScriptBytes)
        return fail(tr("%1 is larger than %2 MB")
                        .arg(m_path)
                        .arg(maxScriptBytes / (qsizetype{1024} * 1024)));
    const QString source = QString::fromUtf8(file.read(maxScriptBytes));
    file.close();

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return fail(tr("the expert process could not be started: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int childFd = fds[1];
    m_channel = new ExpertChannel(fds[0], ExpertWire::maxFrameFromChild, this);
    m_channel->setReadChunk(readChunk);
    m_channel->writeThrough(ExpertWriter::instance());
    m_channel->setHandler(
        [this](ExpertWire::Type type, QByteArrayView payload) { onFrame(type, payload); });
    connect(m_channel, &ExpertChannel::ended, this, [this](ExpertChannel::End why) {
        if (why == ExpertChannel::End::Invalid)
            kill(tr("the expert process sent a message it must not send"));
    });

    m_process = ExpertLaunch::prepare(this, program(), childFd, m_limits.memoryLimitMb);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_state == State::Loading) {
            m_killed = true;
            m_state = State::Done;
            m_monitor.stop();
            if (m_channel)
                m_channel->close();
            emit loadFailed(
                tr("the expert process could not be started (%1)").arg(m_process->program()));
            emit finished();
        }
    });
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onProcessFinished(exitCode, status == QProcess::CrashExit);
            });

    m_state = State::Loading;
    m_monitor.start();
    m_process->start();
    ::close(childFd);
    if (m_state == State::Done)
        return;
    m_pid = m_process->processId();

    // What the script finds when it starts: the series, the account, the positions.
    sendHistory();
    if (m_accountKnown)
        send(ExpertWire::Writer(Type::Account).f64(m_balance).f64(m_equity).finish());
    send(ExpertWire::Writer(Type::Trades).texts(m_openIds).finish());
    expect(startGraceMs + 4 * qint64(m_limits.budgetMs));
    send(ExpertWire::Writer(Type::Init)
             .text(QFileInfo(m_path).fileName())
             .text(source)
             .text(m_symbol)
             .i32(m_digits)
             .i32(m_limits.budgetMs)
             .i32(m_limits.orderLimit)
             .i64(qint64(m_limits.orderWindowSeconds) * 1000)
             .i32(m_limits.linesPerSecond)
             .finish());
}

void ExpertProcess::send(const QByteArray &frame)
{
    if (m_channel && m_state != State::Done)
        m_channel->send(frame);
}

void ExpertProcess::expect(qint64 allowanceMs)
{
    m_allowanceMs = allowanceMs;
    m_deadline = m_clock.elapsed() + allowanceMs;
}

void ExpertProcess::sendBeat(const QByteArray &frame)
{
    // From the first beat the process has not answered yet.
    if (m_beatsSent++ == m_beatsHandled && m_deadline < 0)
        expect(m_limits.budgetMs + handlerGraceMs);
    send(frame);
}

void ExpertProcess::sendHistory()
{
    static const QList<Candle> none;
    const QList<Candle> &candles = m_candles ? *m_candles : none;
    const qsizetype count = candles.size();
    const qsizetype first = qMin<qsizetype>(count, ExpertWire::historyPart);
    send(ExpertWire::Writer(Type::History).candles(candles, 0, first).finish());
    for (qsizetype from = first; from < count; from += ExpertWire::historyPart) {
        const qsizetype part = qMin<qsizetype>(count - from, ExpertWire::historyPart);
        send(ExpertWire::Writer(Type::Tail)
                 .u32(quint32(from))
                 .candles(candles, from, part)
                 .finish());
    }
    m_sentBars = count;
    m_sentFirstTime = count > 0 ? candles.first().time : 0;
    m_historyDirty = false;
    m_dirtyFrom = -1;
}

void ExpertProcess::checkReplaced()
{
    if (m_historyDirty || !m_candles)
        return;
    const qsizetype count = m_candles->size();
    // A price only changes the last bar or adds one.
    if (count < m_sentBars ||
        (count > 0 && m_sentBars > 0 && m_candles->first().time != m_sentFirstTime))
        m_historyDirty = true;
}

void ExpertProcess::seriesReplaced()
{
    m_historyDirty = true;
    m_dirtyFrom = -1;
}

void ExpertProcess::priceArrived(double bid, double ask, qsizetype from)
{
    m_bid = bid;
    m_ask = ask;
    if (!m_historyDirty)
        m_dirtyFrom = m_dirtyFrom < 0 ? qMax<qsizetype>(from, 0) : qMin(m_dirtyFrom, from);
    if (m_state != State::Running)
        return; // the bars go with the next hand-over
    sendTick();
}

void ExpertProcess::sendTick()
{
    checkReplaced();
    if (m_historyDirty || !m_candles)
        sendHistory();
    const qsizetype count = m_candles ? m_candles->size() : 0;
    qsizetype from = m_dirtyFrom < 0 ? m_sentBars : m_dirtyFrom;
    from = qBound<qsizetype>(0, qMin(from, m_sentBars), count);
    if (count - from > ExpertWire::historyPart) {
        sendHistory();
        from = count;
    }
    static const QList<Candle> none;
    sendBeat(ExpertWire::Writer(Type::Tick)
                 .i64(nowNs())
                 .f64(m_bid)
                 .f64(m_ask)
                 .u32(quint32(from))
                 .candles(m_candles ? *m_candles : none, from, count - from)
                 .finish());
    m_sentBars = count;
    m_dirtyFrom = -1;
}

void ExpertProcess::sendTimer()
{
    checkReplaced();
    if (m_historyDirty)
        sendHistory();
    else if (m_dirtyFrom >= 0 && m_candles) {
        const qsizetype from = qMin(m_dirtyFrom, m_sentBars);
        send(ExpertWire::Writer(Type::Tail)
                 .u32(quint32(from))
                 .candles(*m_candles, from, m_candles->size() - from)
                 .finish());
        m_sentBars = m_candles->size();
        m_dirtyFrom = -1;
    }
    sendBeat(ExpertWire::Writer(Type::Timer).finish());
}

void ExpertProcess::setAccountValues(double balance, double equity)
{
    if (m_accountKnown && balance == m_balance && equity == m_equity)
        return;
    m_accountKnown = true;
    m_balance = balance;
    m_equity = equity;
    if (m_state == State::Loading || m_state == State::Running || m_state == State::Stopping)
        send(ExpertWire::Writer(Type::Account).f64(balance).f64(equity).finish());
}

void ExpertProcess::setOpenPositions(const QList<TradeRecord> &open)
{
    m_scope.positionsShown(open);
    QStringList ids;
    ids.reserve(open.size());
    for (const TradeRecord &position : open)
        ids.append(position.id);
    if (ids == m_openIds)
        return;
    m_openIds = ids;
    if (m_state == State::Loading || m_state == State::Running || m_state == State::Stopping)
        send(ExpertWire::Writer(Type::Trades).texts(ids).finish());
}

void ExpertProcess::orderAnswered(bool accepted, const QString &tradeId)
{
    if (accepted)
        m_scope.orderOpened(tradeId);
    send(ExpertWire::Writer(Type::Answer).u8(accepted ? 1 : 0).finish());
}

void ExpertProcess::closeAnswered(const QString &tradeId, bool closed)
{
    m_scope.closeAnswered(tradeId, closed);
}

void ExpertProcess::stop(const QString &reason)
{
    switch (m_state) {
    case State::Idle:
        m_state = State::Done;
        emit finished();
        return;
    case State::Loading:
        // Not loaded yet: nothing of it has run that OnDeinit would close.
        kill(QString());
        return;
    case State::Running:
        m_state = State::Stopping;
        m_handlerTimer.stop();
        // The waiting tick and beat run first, then OnDeinit.
        expect(3 * qint64(m_limits.budgetMs) + handlerGraceMs);
        send(ExpertWire::Writer(Type::Stop).text(reason).finish());
        emit stopped();
        return;
    case State::Stopping:
    case State::Done:
        return;
    }
}

void ExpertProcess::becomeStopped()
{
    const bool wasRunning = m_state == State::Running;
    if (m_state == State::Running || m_state == State::Loading)
        m_state = State::Stopping;
    m_handlerTimer.stop();
    if (wasRunning)
        emit stopped();
}

void ExpertProcess::kill(const QString &line)
{
    if (m_state == State::Done || m_killed)
        return;
    const State before = m_state;
    m_killed = true;
    m_deadline = -1;
    if (m_channel)
        m_channel->close();
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
    // The lines it was denied are said before its end.
    flushDropped(true);
    if (before == State::Loading && !line.isEmpty())
        emit loadFailed(line);
    else if (before == State::Running && !line.isEmpty())
        emit log(tr("Stopped — %1").arg(line));
    becomeStopped();
    if (!m_process || m_process->state() == QProcess::NotRunning)
        onProcessFinished(0, false);
}

QString ExpertProcess::crashText(int exitCode, bool crashed) const
{
    if (!crashed && exitCode == ExpertSandbox::exitMemory)
        return tr("memory limit %1 MB").arg(m_limits.memoryLimitMb);
    if (crashed) {
        // QProcess gives the signal as the exit code of a crash.
        const char *abbreviation = ::sigabbrev_np(exitCode);
        return abbreviation ? tr("crashed (SIG%1)").arg(QLatin1String(abbreviation))
                            : tr("crashed (signal %1)").arg(exitCode);
    }
    return tr("the expert process ended unexpectedly (exit code %1)").arg(exitCode);
}

void ExpertProcess::onProcessFinished(int exitCode, bool crashed)
{
    if (m_state == State::Done)
        return;
    // Lines written just before it ended are still in the socket.
    if (!m_killed && m_channel && m_channel->end() != ExpertChannel::End::Closed)
        m_channel->drain();
    if (m_state == State::Done)
        return;
    flushDropped(true);
    if (!m_killed && !m_stoppedReceived) {
        const QString cause = crashText(exitCode, crashed);
        if (m_state == State::Loading)
            emit loadFailed(cause);
        else if (m_state == State::Running)
            emit log(tr("Stopped — %1").arg(cause));
        becomeStopped();
    }
    m_state = State::Done;
    m_deadline = -1;
    m_monitor.stop();
    m_handlerTimer.stop();
    if (m_channel)
        m_channel->close();
    emit finished();
}

void ExpertProcess::emitLine(const QString &message)
{
    flushDropped();
    emit log(message);
}

void ExpertProcess::flushDropped(bool all)
{
    if (const qint64 dropped =
            all ? m_lines.takeAllDropped() : m_lines.takeDropped(m_clock.elapsed()))
        emit log(tr("%1 lines dropped (more than %2 lines per second)")
                     .arg(dropped)
                     .arg(m_lines.rate()));
}

void ExpertProcess::onMonitor()
{
    flushDropped();
    if (m_state == State::Done || m_killed)
        return;
    const qint64 now = m_clock.elapsed();
    if (m_deadline >= 0 && now > m_deadline) {
        kill(tr("not responding (no answer within %1 s)").arg((m_allowanceMs + 999) / 1000));
        return;
    }
    if (m_exitDeadline >= 0 && now > m_exitDeadline && m_process) {
        m_process->kill();
        return;
    }
    if (!m_ready || m_pid <= 0)
        return;
    const std::optional<ExpertUsage> usage = ExpertUsage::read(m_pid);
    if (!usage)
        return;
    if (usage->residentBytes > qint64(m_limits.memoryLimitMb) * 1024 * 1024) {
        kill(tr("memory limit %1 MB").arg(m_limits.memoryLimitMb));
        return;
    }
    m_cpu.sample(now, usage->cpuMs);
    if (m_cpu.exceeds(m_limits.cpuSharePercent))
        kill(tr("CPU limit %1 %").arg(m_limits.cpuSharePercent));
}

void ExpertProcess::onFrame(Type type, QByteArrayView payload)
{
    if (m_killed || m_state == State::Done)
        return;
    const qint64 now = m_clock.elapsed();
    if (now - m_inboundStart >= 1000) {
        m_inboundStart = now;
        m_inboundBytes = 0;
    }
    m_inboundBytes += payload.size() + 5;
    if (m_inboundBytes > maxInboundPerSecond)
        return kill(tr("too much output from the expert process"));

    ExpertWire::Reader in(payload);
    const QString violation = tr("the expert process sent a message it must not send");
    switch (type) {
    case Type::Ready: {
        const quint32 version = in.u32();
        m_filtered = in.u8() != 0;
        const QString note = in.text(4096);
        if (!in.done() || m_ready)
            return kill(violation);
        if (version != ExpertWire::protocolVersion)
            return kill(tr("the expert process does not match this terminal"));
        m_ready = true;
        if (!m_filtered) {
            static bool said = false;
            if (!std::exchange(said, true))
                appendLog(QStringLiteral("expert processes run without a system-call filter: %1")
                              .arg(note));
        }
        if (const std::optional<ExpertUsage> usage = ExpertUsage::read(m_pid))
            m_cpu.sample(now, usage->cpuMs);
        return;
    }
    case Type::Loaded:
        if (!in.done() || m_state != State::Loading)
            return kill(violation);
        m_state = State::Running;
        m_deadline = -1;
        emit loaded();
        return;
    case Type::LoadFailed: {
        const QString error = ExpertText::line(in.text(ExpertWire::maxFrameFromChild));
        if (!in.done() || m_state != State::Loading)
            return kill(violation);
        m_stoppedReceived = true;
        m_deadline = -1;
        m_exitDeadline = now + exitGraceMs;
        m_state = State::Stopping;
        emit loadFailed(error);
        return;
    }
    case Type::Log:
    case Type::Print:
    case Type::Alert:
    case Type::Console:
        return onLine(type, in);
    case Type::Comment: {
        const QString text = ExpertText::comment(in.text(ExpertWire::maxFrameFromChild));
        if (!in.done())
            return kill(violation);
        if (text != m_comment) {
            m_comment = text;
            emit commentChanged(text);
        }
        return;
    }
    case Type::Dropped:
        m_lines.addDropped(in.u32());
        if (!in.done())
            return kill(violation);
        return;
    case Type::Order:
        return onOrder(in);
    case Type::CloseAll:
        if (!in.done())
            return kill(violation);
        return onCloseAll();
    case Type::TimerSet:
        return onTimerSet(in);
    case Type::Idle:
        return onIdle(in);
    case Type::Stopped:
        if (!in.done())
            return kill(violation);
        m_stoppedReceived = true;
        m_deadline = -1;
        m_exitDeadline = now + exitGraceMs;
        becomeStopped();
        return;
    default:
        return kill(violation);
    }
}

void ExpertProcess::onLine(Type type, ExpertWire::Reader &in)
{
    const qint32 kind = type == Type::Console ? in.i32() : 0;
    const QString text = ExpertText::line(in.text(ExpertWire::maxFrameFromChild));
    if (!in.done())
        return kill(tr("the expert process sent a message it must not send"));
    if (type == Type::Log)
        return emitLine(text);
    if (!m_lines.admit(m_clock.elapsed()))
        return;
    switch (type) {
    case Type::Print:
        return emitLine(text);
    case Type::Alert:
        return emitLine(tr("ALERT: %1").arg(text));
    default:
        flushDropped();
        appendLog(QStringLiteral("[qt:%1] %2").arg(kind).arg(text));
        return;
    }
}

void ExpertProcess::onOrder(ExpertWire::Reader &in)
{
    const quint8 side = in.u8();
    const double lots = in.f64();
    const double sl = in.f64();
    const double tp = in.f64();
    if (!in.done() || side > 1)
        return kill(tr("the expert process sent a message it must not send"));
    if (m_state != State::Running && m_state != State::Stopping)
        return;
    const bool wasReached = m_orders.isReached();
    if (!m_orders.admit(m_clock.elapsed())) {
        if (!wasReached && m_state == State::Running)
            stop(tr("Stopped: more than %1 orders within %2 s (expert order limit)")
                     .arg(m_orders.count())
                     .arg(m_orders.windowMs() / 1000));
        return;
    }
    QJsonObject body{
        {QStringLiteral("symbol"), m_symbol},
        {QStringLiteral("type"), side == 0 ? QStringLiteral("BUY") : QStringLiteral("SELL")},
        {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
        {QStringLiteral("lotSize"), lots},
        {QStringLiteral("comment"), m_scope.tag()}};
    if (sl > 0)
        body.insert(QStringLiteral("stopLoss"), sl);
    if (tp > 0)
        body.insert(QStringLiteral("takeProfit"), tp);
    emit orderRequested(body);
}

void ExpertProcess::onCloseAll()
{
    if ((m_state != State::Running && m_state != State::Stopping) || m_orders.isReached())
        return;
    const qint64 now = m_clock.elapsed();
    const QList<TradeRecord> closable = m_scope.takeClosable(now);
    QList<TradeRecord> sent;
    bool limited = false;
    for (const TradeRecord &position : closable) {
        // Every close is a trading request of this expert: it counts toward the order limit.
        if (!limited && m_orders.admit(now)) {
            sent.append(position);
        } else {
            limited = true;
            m_scope.closeAnswered(position.id, false);
        }
    }
    emit closeRequested(sent);
    if (limited && m_state == State::Running)
        stop(tr("Stopped: more than %1 orders within %2 s (expert order limit)")
                 .arg(m_orders.count())
                 .arg(m_orders.windowMs() / 1000));
}

void ExpertProcess::onTimerSet(ExpertWire::Reader &in)
{
    const qint32 ms = in.i32();
    if (!in.done() || ms < 0)
        return kill(tr("the expert process sent a message it must not send"));
    if (ms == 0) {
        m_handlerTimer.stop();
    } else if (m_state == State::Running || m_state == State::Loading) {
        m_handlerTimer.start(ms);
    }
}

void ExpertProcess::onIdle(ExpertWire::Reader &in)
{
    const qint64 handled = in.i64();
    const quint32 count = in.u32();
    const QString violation = tr("the expert process sent a message it must not send");
    // No more than was sent, never fewer than before.
    if (!in.ok() || handled < qint64(m_beatsHandled) || quint64(handled) > m_beatsSent ||
        count > ExpertWire::maxFrameFromChild / 16)
        return kill(violation);
    for (quint32 i = 0; i < count; ++i) {
        TickTiming timing;
        timing.latencyNs = in.i64();
        timing.handlerNs = in.i64();
        if (m_timingLog && in.ok())
            m_timingLog->push_back(timing);
    }
    if (!in.done())
        return kill(violation);
    if (quint64(handled) == m_beatsHandled)
        return;
    m_beatsHandled = quint64(handled);
    // Caught up, or on its way: the next answer is due a handler's time from now.
    if (m_state == State::Running) {
        if (m_beatsHandled == m_beatsSent)
            m_deadline = -1;
        else
            expect(m_limits.budgetMs + handlerGraceMs);
    }
}
