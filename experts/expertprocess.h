#pragma once

#include "experts/expertcpushare.h"
#include "experts/expertlinelimiter.h"
#include "experts/expertorderlimit.h"
#include "experts/experttradescope.h"
#include "experts/expertwire.h"
#include "market/candle.h"
#include "net/traderecord.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class ExpertChannel;
class QProcess;

// One expert in a process of its own (the program korvane-expert), as the terminal sees it.
// It starts the process, hands it the script, the chart's candles once and then every price
// with the bars it changed, the account values, the open positions and the answers to its
// orders, and turns what comes back into the expert's lines, comment, order bodies and close
// requests. Nothing that comes back is trusted: frames are bounded and checked, lines are cut
// and limited per second, orders and closes together are held to the order limit.
//
// The process lives under limits: its address space (set before it starts), its share of a
// processor per wall-clock second and the time a handler may take (both watched from here).
// A breach, a crash or a handler that does not come back ends the process and stops the
// expert with one line that names the cause; nothing else is affected.
//
// Every price is handed over with the bars it changed; a process still busy with one before
// folds the waiting ones together and runs OnTick once, on the newest (see ExpertChild). Frames
// are written by the writer thread, so the GUI thread only builds and queues them, and the
// process reports how far it is at most four times a second instead of for every price.
class ExpertProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertProcess)

public:
    struct Limits
    {
        int budgetMs = 1000;
        int orderLimit = 10;
        int orderWindowSeconds = 60;
        int memoryLimitMb = 512;
        int cpuSharePercent = 50;
        int linesPerSecond = 50;

        // From the settings store.
        static Limits fromSettings();
    };

    // What came of the ticks handed over, for measuring.
    struct TickTiming
    {
        qint64 latencyNs = 0; // from sending the tick to the start of its OnTick
        qint64 handlerNs = 0; // OnTick itself
    };

    // path: the script; its complete base name is the expert's name.
    ExpertProcess(const QString &path, const Limits &limits, QObject *parent = nullptr);
    ~ExpertProcess() override;

    // The program to start (tests and benchmarks point it into their build); by default
    // korvane-expert beside the terminal's own program, or in ../lib/korvane-terminal from it.
    static void setProgram(const QString &path);
    static QString program();
    // korvane-expert beside a terminal in dir, or in dir/../lib/korvane-terminal; empty when
    // neither holds it.
    static QString findProgram(const QString &dir);

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    // The comment that this expert's orders carry, by which it knows its positions again.
    QString tag() const { return m_scope.tag(); }
    const Limits &limits() const { return m_limits; }
    // Loaded and not stopped.
    bool isRunning() const { return m_state == State::Running; }
    // The process has ended (or never started).
    bool isFinished() const { return m_state == State::Done; }
    // The process's id while it runs, else 0.
    qint64 processId() const;
    // Whether the process's system-call filter is on (known once it is up).
    bool isFiltered() const { return m_filtered; }

    // Before start(): the chart's symbol and digits, and its candle list, which is read in
    // place whenever bars are handed over (it must outlive this object).
    void setSymbol(const QString &symbol, int digits);
    void setSeries(const QList<Candle> *candles);
    // Starts the process and loads the script: loaded() or loadFailed() follows. A script that
    // cannot be read fails at once.
    void start();

    // The series was replaced (a new history, or emptied).
    void seriesReplaced();
    // A price was folded into the series, changing bars from index `from` on: OnTick runs.
    void priceArrived(double bid, double ask, qsizetype from);
    void setAccountValues(double balance, double equity);
    // The open positions on the chart's symbol.
    void setOpenPositions(const QList<TradeRecord> &open);
    // How the oldest unanswered order ended; the id the answer carried, when accepted.
    void orderAnswered(bool accepted, const QString &tradeId);
    void closeAnswered(const QString &tradeId, bool closed);
    // Stops the expert: the reason as its line (when not empty and it is running), OnDeinit,
    // then the process ends and finished() follows.
    void stop(const QString &reason = QString());

    // Every tick's timing is appended here (nullptr: none), for the benchmark.
    void setTimingLog(std::vector<TickTiming> *log) { m_timingLog = log; }

signals:
    void loaded();
    void loadFailed(const QString &error);
    // One Experts-tab line under the expert's name.
    void log(const QString &message);
    // Plain text, already cut; empty hides the comment.
    void commentChanged(const QString &text);
    // A market order body without "accountId".
    void orderRequested(const QJsonObject &body);
    // The expert's own open positions to close (possibly none).
    void closeRequested(const QList<TradeRecord> &positions);
    // It no longer runs (after an error, a limit, a stop, or its process ending).
    void stopped();
    // The process is gone.
    void finished();

private:
    enum class State
    {
        Idle,     // not started
        Loading,  // started, the script is loading
        Running,  //
        Stopping, // asked to stop, OnDeinit may still be running
        Done,     // the process is gone
    };

    void onFrame(ExpertWire::Type type, QByteArrayView payload);
    void onLine(ExpertWire::Type type, ExpertWire::Reader &in);
    void onOrder(ExpertWire::Reader &in);
    void onCloseAll();
    void onIdle(ExpertWire::Reader &in);
    void onTimerSet(ExpertWire::Reader &in);
    void onProcessFinished(int exitCode, bool crashed);
    void onMonitor();

    void send(const QByteArray &frame);
    void sendHistory();
    void sendTick();
    void sendTimer();
    // A tick or timer beat: answered, with the others, by an Idle.
    void sendBeat(const QByteArray &frame);
    // A list replaced without seriesReplaced() (its first bar moved, or it shrank) is sent whole.
    void checkReplaced();
    // The time by which the awaited answer must have come; kill() with the allowance when not.
    void expect(qint64 allowanceMs);
    // Ends the process at once: the expert stops with the line (if any) that says why.
    void kill(const QString &line);
    void fail(const QString &error);
    void becomeStopped();
    void emitLine(const QString &message);
    // The dropped lines' count, once the second they fell in has ended (all: at once).
    void flushDropped(bool all = false);
    QString crashText(int exitCode, bool crashed) const;

    QString m_path;
    QString m_name;
    Limits m_limits;
    QString m_symbol;
    int m_digits = 5;
    const QList<Candle> *m_candles = nullptr;
    State m_state = State::Idle;

    QProcess *m_process = nullptr;
    ExpertChannel *m_channel = nullptr;
    qint64 m_pid = 0;
    bool m_filtered = false;
    bool m_ready = false;
    bool m_stoppedReceived = false;
    bool m_killed = false;

    QElapsedTimer m_clock;
    QTimer m_monitor;
    QTimer m_handlerTimer;
    qint64 m_deadline = -1;
    qint64 m_allowanceMs = 0;
    qint64 m_exitDeadline = -1;
    quint64 m_beatsSent = 0;
    quint64 m_beatsHandled = 0;

    // What the process has of the series, and what is waiting to be handed over.
    qsizetype m_sentBars = 0;
    qint64 m_sentFirstTime = 0;
    bool m_historyDirty = true;
    qsizetype m_dirtyFrom = -1;
    double m_bid = 0;
    double m_ask = 0;

    bool m_accountKnown = false;
    double m_balance = 0;
    double m_equity = 0;
    QStringList m_openIds;

    ExpertLineLimiter m_lines;
    ExpertOrderLimit m_orders;
    ExpertTradeScope m_scope;
    QString m_comment;

    ExpertCpuShare m_cpu;
    qint64 m_inboundStart = 0;
    qint64 m_inboundBytes = 0;
    std::vector<TickTiming> *m_timingLog = nullptr;
};
