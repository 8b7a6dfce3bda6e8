#pragma once

#include "experts/expertlinelimiter.h"
#include "experts/expertorderguard.h"
#include "experts/expertwire.h"
#include "market/candle.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <utility>
#include <vector>

class ExpertChannel;
class ExpertEngine;

// The expert process's side: one engine fed by the terminal over the channel. Its input is a
// plain stream (the history, prices with the bars they changed, account values, the open
// positions, order answers, timer beats), so a replay of history can drive it as the live feed
// does. Its output is the expert's orders, close requests, lines, comment and timer requests.
//
// Prices and timer beats that come while a handler runs are folded into the series at once, but
// OnTick runs once for all of them (on the newest price) when the ones waiting have been read,
// and OnTimer once for the beats: a slow expert sees fewer ticks, never old ones. Init and Stop
// are answered at once (Loaded or LoadFailed, Stopped); for ticks and beats the count of those
// handled so far comes back in an Idle message, at most every quarter of a second, which is
// how the terminal knows the expert is alive and catching up without being woken for every
// price. A handler's comment and its count of dropped lines go out after it.
class ExpertChild final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertChild)

public:
    // The program's main(): `korvane-expert --channel FD [--memory-mb N]`.
    static int run(int argc, char **argv);

    explicit ExpertChild(int channelFd, QObject *parent = nullptr);
    ~ExpertChild() override;

    void sendReady(bool filtered, const QString &note);
    // A message of the toolkit or the script console.
    void console(int type, const QString &text);

signals:
    // The expert is done; the program ends with this code.
    void finished(int code);

private:
    void onFrame(ExpertWire::Type type, QByteArrayView payload);
    void onInit(ExpertWire::Reader &in);
    bool readTail(ExpertWire::Reader &in);
    void onTick(ExpertWire::Reader &in);
    void onStop(const QString &reason);
    // OnTick and OnTimer for what came, then an Idle when it is due.
    void runPending();
    void scheduleIdle();
    void sendIdle();
    void installHost();
    void line(ExpertWire::Type type, const QString &text);
    // Before every closing message: the handler's last comment and its dropped lines.
    void endHandler();
    void send(const QByteArray &frame);
    void sendStopped();
    void fail();

    ExpertChannel *m_channel = nullptr;
    ExpertEngine *m_engine = nullptr;
    QList<Candle> m_candles;
    QString m_symbol;
    int m_digits = 5;
    double m_bid = 0;
    double m_ask = 0;
    double m_balance = 0;
    double m_equity = 0;
    QStringList m_openIds;
    ExpertOrderGuard m_guard;
    QElapsedTimer m_clock;
    ExpertLineLimiter m_lines;
    QString m_comment;
    bool m_commentChanged = false;
    bool m_closeAllSent = false;
    bool m_initialised = false;
    bool m_stoppedSent = false;
    bool m_ending = false;
    int m_timerMs = 0;

    bool m_tickPending = false;
    bool m_timerPending = false;
    qint64 m_tickSentNs = 0;
    quint64 m_received = 0; // ticks and timer beats read
    quint64 m_handled = 0;  // of those, the ones handled (or folded into one handled)
    quint64 m_reported = 0; // the count the last Idle said
    qint64 m_reportedAt = -1000000;
    QTimer m_idleTimer;
    std::vector<std::pair<qint64, qint64>> m_timings; // per OnTick: latency, handler ns
};
