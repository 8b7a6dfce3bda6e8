#pragma once

#include "experts/expertwire.h"
#include "experts/testerreport.h"
#include "market/candle.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class ExpertChannel;
class QProcess;

// One test's expert process as the terminal sees it: starts `korvane-expert --tester` under
// the limits of live experts (address space, handler budget, system-call filter), hands it the
// script, the test and the bars, and gathers the report from what comes back. A process that
// crashes, stops answering or breaks the protocol ends the test with a message and what it
// had found so far.
class TesterProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterProcess)

public:
    // How long a stopped run may take to send its partial report before it is ended.
    static constexpr int stopGraceMs = 70;

    explicit TesterProcess(QObject *parent = nullptr);
    ~TesterProcess() override;

    // report: its settings (with the script's final source in expertSource), expertName and
    // barsTotal filled in; the rest comes from the run.
    void start(const TesterReport &report, const QList<Candle> &bars);
    // The same with the bars already framed by barFrames(): an optimisation frames them once
    // and hands every process the same bytes.
    void start(const TesterReport &report, const QList<QByteArray> &frames);
    static QList<QByteArray> barFrames(const QList<Candle> &bars);
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void progress(qint64 barsDone);
    // Once per start().
    void finished(const TesterReport &report);

private:
    void onFrame(ExpertWire::Type type, QByteArrayView payload);
    void onProcessFinished(int exitCode, bool crashed);
    void onMonitor();
    void finish(bool partial, const QString &error);
    void kill(bool partial, const QString &error);
    void send(const QByteArray &frame);

    TesterReport m_report;
    QProcess *m_process = nullptr;
    ExpertChannel *m_channel = nullptr;
    bool m_running = false;
    bool m_loaded = false;
    bool m_stopping = false;
    QElapsedTimer m_sinceFrame;
    QElapsedTimer m_sinceStop;
    QTimer m_monitor;
};
