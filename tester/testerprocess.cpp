/*
 * Runs one test in a child process and builds the report from the frames it sends over a socket
 * pair. start() sends the script and test, the bars and then the order to run; onFrame() collects
 * log, trades and curve and overwrites the figures with each progress frame. A timer watches for
 * silence and for a stop that takes too long. Whatever ends the test goes through finish(), where
 * m_running lets only the first cause through, so finished() is emitted once.
 */
#include "tester/testerprocess.h"

#include "experts/expertchannel.h"
#include "experts/expertlaunch.h"
#include "experts/expertprocess.h"
#include "experts/expertsandbox.h"
#include "experts/testerwire.h"
#include "market/timeframes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ExpertWire::Type;

// Start-up of a process under the sanitizers takes a while.
constexpr qint64 startGraceMs = 20000;
constexpr qsizetype readChunk = qsizetype{256} * 1024;

// Prefixes a log line with its time in UTC; a time of 0 or below means the line has none.
QString lineText(qint64 time, const QString &text)
{
    if (time <= 0)
        return text;
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC)
               .toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")) +
           QLatin1Char(' ') + text;
}

} // namespace

TesterProcess::TesterProcess(QObject *parent) : QObject(parent)
{
    // At this pace the end of the 70 ms stop grace is noticed after about 90 ms.
    m_monitor.setInterval(20);
    connect(&m_monitor, &QTimer::timeout, this, &TesterProcess::onMonitor);
}

TesterProcess::~TesterProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected first, so the waits below cannot call back into an object being destroyed.
        m_process->disconnect(this);
        // After its last frame the process is on its way out; give it a moment, then end it.
        if (m_running || !m_process->waitForFinished(300))
            m_process->kill();
        // Reaps the process. With the wait above, destruction can block for up to about 1.3 s.
        m_process->waitForFinished(1000);
    }
}

QList<QByteArray> TesterProcess::barFrames(const QList<Candle> &bars)
{
    QList<QByteArray> frames;
    // Cuts the bars into frames of at most historyPart, the last one taking the rest; no bars give
    // no frames.
    for (qsizetype from = 0; from < bars.size(); from += ExpertWire::historyPart) {
        const qsizetype n = std::min<qsizetype>(ExpertWire::historyPart, bars.size() - from);
        frames.append(ExpertWire::Writer(Type::TestBars).candles(bars, from, n).finish());
    }
    return frames;
}

void TesterProcess::start(const TesterReport &report, const QList<Candle> &bars)
{
    start(report, barFrames(bars));
}

void TesterProcess::start(const TesterReport &report, const QList<QByteArray> &frames)
{
    m_report = report;
    // The kept report drops the script text; the child gets it from the caller's report below.
    m_report.settings.expertSource.clear();
    m_running = true;
    m_loaded = false;
    m_stopping = false;

    int fds[2];
    // Close-on-exec keeps these descriptors from leaking into other programs started meanwhile.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return finish(false, tr("the expert process could not be started: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int childFd = fds[1];
    m_channel = new ExpertChannel(fds[0], ExpertWire::maxFrameFromChild, this);
    m_channel->setReadChunk(readChunk);
    m_channel->setHandler(
        [this](ExpertWire::Type type, QByteArrayView payload) { onFrame(type, payload); });
    connect(m_channel, &ExpertChannel::ended, this, [this](ExpertChannel::End why) {
        // Other ends of the channel are left to the process's own finished signal, which brings
        // the exit code and so a better message.
        if (why == ExpertChannel::End::Invalid)
            kill(true, tr("the expert process sent a message it must not send"));
    });

    m_process = ExpertLaunch::prepare(this, ExpertProcess::program(), childFd,
                                      report.settings.memoryLimitMb);
    m_process->setArguments(m_process->arguments() << QStringLiteral("--tester"));
    // QProcess emits no finished() when a program fails to start, so this case is handled here; a
    // crash arrives through finished().
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_running)
            finish(false,
                   tr("the expert process could not be started (%1)").arg(m_process->program()));
    });
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onProcessFinished(exitCode, status == QProcess::CrashExit);
            });
    m_sinceFrame.start();
    m_monitor.start();
    // Our copy of the child's end is closed right after the start. While it stayed open, the
    // channel would not see end of file when the child is gone.
    m_process->start();
    ::close(childFd);
    // A failed start may already have gone through finish(), which gave up the channel.
    if (!m_running)
        return;

    TesterWire::Test test;
    test.settings = report.settings;
    test.barMs = msForTimeframe(report.settings.timeframe);
    test.maxLines = 1000;
    ExpertWire::Writer init(Type::TestInit);
    init.text(QFileInfo(report.settings.expertPath).fileName()).text(report.settings.expertSource);
    TesterWire::writeTest(init, test);
    send(init.finish());
    for (const QByteArray &frame : frames)
        send(frame);
    // Sent last, so the child has the test and all the bars before it is told to run.
    send(ExpertWire::Writer(Type::TestRun).finish());
}

void TesterProcess::send(const QByteArray &frame)
{
    // finish() clears the channel, and frames sent after that are dropped.
    if (m_channel)
        m_channel->send(frame);
}

void TesterProcess::stop()
{
    // A second stop() is ignored, as it would restart the grace period.
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_sinceStop.start();
    send(ExpertWire::Writer(Type::Stop).text(QString()).finish());
}

void TesterProcess::onMonitor()
{
    if (!m_running)
        return;
    // The error stays empty: a run the user stopped is partial, not failed.
    if (m_stopping && m_sinceStop.elapsed() >= stopGraceMs)
        return kill(true, QString());
    // The child answers every few milliseconds while it replays; a handler may take its
    // budget, which the child itself interrupts.
    const qint64 allowance =
        (m_loaded ? 2000 : startGraceMs) + 4 * qint64(m_report.settings.handlerBudgetMs);
    // With a handler budget of 500 ms the child may be silent for 2000 + 4 * 500 = 4000 ms once
    // loaded, and for 22000 ms before that.
    if (m_sinceFrame.elapsed() > allowance)
        kill(true, tr("the expert process stopped answering"));
}

// Handles one frame from the child. A malformed or unexpected one kills the process, but what
// earlier frames brought stays in the report.
void TesterProcess::onFrame(Type type, QByteArrayView payload)
{
    if (!m_running)
        return;
    m_sinceFrame.restart();
    ExpertWire::Reader in(payload);
    switch (type) {
    case Type::Ready: {
        // The two fields after the version are read only to reach the end of the payload, which
        // done() checks.
        const quint32 version = in.u32();
        (void)in.u8();
        (void)in.text(4096);
        if (!in.done() || version != ExpertWire::protocolVersion)
            return kill(false, tr("the expert process speaks another protocol"));
        return;
    }
    case Type::Loaded:
        // From here on onMonitor() applies the shorter allowance.
        m_loaded = true;
        return;
    case Type::LoadFailed: {
        const QString error = in.text(qsizetype{64} * 1024);
        return finish(false, error.isEmpty() ? tr("the expert failed to load") : error);
    }
    case Type::TestLine: {
        const qint64 time = in.i64();
        const QString text = in.text(qsizetype{64} * 1024);
        if (!in.done())
            return kill(true, tr("the expert process sent a message it must not send"));
        m_report.log.append(lineText(time, text));
        return;
    }
    case Type::TestTrades: {
        const quint32 n = in.u32();
        // The count is bounded before the loop, so a wrong number cannot keep it running or fill
        // the memory.
        if (n > quint32(TesterWire::tradesPerFrame))
            return kill(true, tr("the expert process sent a message it must not send"));
        for (quint32 i = 0; i < n; ++i) {
            TesterTrade t;
            if (!TesterWire::readTrade(in, &t))
                return kill(true, tr("the expert process sent a message it must not send"));
            m_report.trades.append(t);
        }
        if (!in.done())
            return kill(true, tr("the expert process sent a message it must not send"));
        return;
    }
    case Type::TestPoints: {
        const quint32 n = in.u32();
        if (n > quint32(TesterWire::pointsPerFrame))
            return kill(true, tr("the expert process sent a message it must not send"));
        for (quint32 i = 0; i < n; ++i)
            m_report.curve.push_back(TesterWire::readPoint(in));
        // Points are not checked one by one; this judges the frame as a whole.
        if (!in.done())
            return kill(true, tr("the expert process sent a message it must not send"));
        return;
    }
    case Type::TestProgress: {
        const qint64 done = in.i64();
        const double balance = in.f64();
        const TesterFigures figures = TesterWire::readFigures(in);
        TesterVerdict verdict;
        const bool verdictOk = TesterWire::readVerdict(in, &verdict);
        const int dropped = in.i32();
        // Everything is decoded and checked before anything is stored, so a bad frame leaves the
        // previous figures intact.
        if (!verdictOk || !in.done() || done < 0 || done > m_report.barsTotal)
            return kill(true, tr("the expert process sent a message it must not send"));
        m_report.barsDone = done;
        m_report.finalBalance = balance;
        m_report.figures = figures;
        m_report.verdict = verdict;
        m_report.droppedLines = dropped;
        emit progress(done);
        return;
    }
    // Carries no figures: those of the last TestProgress frame stand as the final ones.
    case Type::TestDone: {
        const bool partial = in.u8() != 0;
        const QString error = in.text(qsizetype{64} * 1024);
        if (!in.done())
            return kill(true, tr("the expert process sent a message it must not send"));
        return finish(partial, error);
    }
    default:
        return kill(true, tr("the expert process sent a message it must not send"));
    }
}

void TesterProcess::onProcessFinished(int exitCode, bool crashed)
{
    if (!m_running)
        return;
    // The child may exit with frames still unread. Draining them can deliver TestDone and end the
    // test normally, hence the second check of m_running.
    if (m_channel && m_channel->end() != ExpertChannel::End::Closed)
        m_channel->drain();
    if (!m_running)
        return;
    QString cause;
    // After a crash exitCode holds the signal number, so it is compared with the memory code only
    // for a normal exit.
    if (!crashed && exitCode == ExpertSandbox::exitMemory)
        cause = tr("memory limit %1 MB").arg(m_report.settings.memoryLimitMb);
    else if (crashed)
        cause = tr("the expert process crashed (signal %1)").arg(exitCode);
    else
        cause = tr("the expert process ended unexpectedly (exit code %1)").arg(exitCode);
    finish(true, cause);
}

void TesterProcess::kill(bool partial, const QString &error)
{
    if (!m_running)
        return;
    if (m_process) {
        // Disconnected before the kill, so the death caused here is not reported as a crash in
        // place of the given error.
        m_process->disconnect(this);
        m_process->kill();
    }
    finish(partial, error);
}

void TesterProcess::finish(bool partial, const QString &error)
{
    if (!m_running)
        return;
    // Cleared first, so that anything closing the channel sets off finds the test already over.
    m_running = false;
    m_monitor.stop();
    if (m_channel) {
        m_channel->close();
        // finish() may be running inside the channel's own handler, so the channel must outlive
        // this call.
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    // The process ends by itself after its last frame (or was killed); it is reaped with
    // this object.
    if (m_process)
        m_process->disconnect(this);
    m_report.partial = partial;
    m_report.error = error;
    // Covers a child that reports a partial run without a reason although nobody asked it to stop.
    if (m_report.partial && m_report.error.isEmpty() && !m_stopping)
        m_report.error = tr("the run ended early");
    emit finished(m_report);
}
