#pragma once

#include "experts/testerwire.h"
#include "market/candle.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class ExpertChannel;
class ExpertEngine;
class ReplayAccount;

// The side of a test in its expert process (`korvane-expert --tester`): the same engine, host
// and prelude as a live expert, with the host fed by a replay of the history instead of the
// feed. The terminal hands over the script, the test and the bars; the child replays them in
// slices of a few milliseconds, between which it reads the channel (so a stop is seen at once),
// and sends back the closed trades, the curve, the expert's lines and the figures so far a few
// times a second, then the end.
//
// Nothing depends on the wall clock but the handler budget: OnTimer beats and the order limit
// follow replayed time, and lines are kept up to a count, so the same test gives the same
// result on every run.
class TesterChild final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterChild)

public:
    // The program's main() with --tester: `korvane-expert --tester --channel FD [--memory-mb N]`.
    static int run(int argc, char **argv);

    explicit TesterChild(int channelFd, QObject *parent = nullptr);
    ~TesterChild() override;

    void sendReady(bool filtered, const QString &note);
    // A message of the toolkit or the script console: one line of the report.
    void console(const QString &text);

signals:
    void finished(int code);

private:
    void onFrame(ExpertWire::Type type, QByteArrayView payload);
    void onInit(ExpertWire::Reader &in);
    void installHost();
    void runSlice();
    void replayBar(const Candle &bar);
    void onPrice(const Candle &bar, int index);
    void line(const QString &text);
    void sendProgress();
    void end(bool partial, const QString &error);
    void send(const QByteArray &frame);
    void fail();

    ExpertChannel *m_channel = nullptr;
    ExpertEngine *m_engine = nullptr;
    std::unique_ptr<ReplayAccount> m_account;
    TesterWire::Test m_test;
    QList<Candle> m_history;
    QList<Candle> m_series; // what the expert sees: the bars replayed so far, the last forming
    qsizetype m_next = 0;
    bool m_initialised = false;
    bool m_running = false;
    bool m_ending = false;
    bool m_stopRequested = false;
    QString m_stopError;

    qint64 m_timerMs = 0;
    qint64 m_nextBeat = 0;

    QList<QPair<qint64, QString>> m_lines; // waiting to be sent
    int m_linesKept = 0;
    int m_linesDropped = 0;
    qsizetype m_tradesSent = 0;
    std::size_t m_pointsSent = 0;
    QElapsedTimer m_progressClock;
};
