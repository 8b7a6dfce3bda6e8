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

class ExpertChannel;
class ExpertEngine;

// The expert process's side: one engine fed by the terminal over the channel. Its input is a
// plain stream (the history, prices with the bars they changed, account values, the open
// positions, order answers, timer beats), so a replay of history can drive it as the live feed
// does. Its output is the expert's orders, close requests, lines, comment and timer requests.
//
// Every handler message (Init, Tick, Timer, Stop) is answered by exactly one closing message
// (Loaded or LoadFailed, Idle, Stopped), after the comment and the count of dropped lines of
// that handler, so the terminal always knows whether the expert is busy.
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
};
