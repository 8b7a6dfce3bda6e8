#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QTimer>

#include "experts/expertwatchdog.h"

class ExpertHost;
class ExpertScriptGate;

// Runs one expert script: a fresh script engine with the host's facade as `__host`, the
// prelude, the script, and its handlers OnInit, OnTick, OnTimer and OnDeinit, looked up once
// after the script's top level ran. Every error a script throws becomes one line on log().
//
// A call into the script (top level, any handler) that runs longer than the handler budget is
// interrupted by the watchdog thread and reported like a thrown error ("OnTick: interrupted
// after 1000 ms"), so a runaway loop never holds the terminal. Scripts see no module loading,
// no network or file access and no promise jobs (which would run later from the event loop,
// outside any budget).
class ExpertEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertEngine)

public:
    struct Limits
    {
        int budgetMs = 1000;
        int orderLimit = 10;
        int orderWindowSeconds = 60;
    };

    // Budget and order limit come from the settings store (expertenginesettings.cpp, so that
    // the expert process, which is handed its limits, needs no settings store). No default
    // argument: the meta-type of a class built without arguments would call this one.
    explicit ExpertEngine(QObject *parent);
    explicit ExpertEngine(const Limits &limits, QObject *parent = nullptr);
    ~ExpertEngine() override;

    bool loadScript(const QString &path, QString *error);
    // loadScript() of a script already read; fileName (name and extension) names it in errors.
    bool loadSource(const QString &fileName, const QString &source, QString *error);
    void tick();
    // Stops the handler timer and runs OnDeinit if the expert is running.
    void stop();
    // stop() with one line that says why, only if the expert is running.
    void stopWithReason(const QString &line);

    QString name() const { return m_name; }
    bool isRunning() const { return m_running; }
    ExpertHost *host() const { return m_host; }

    int handlerBudgetMs() const { return m_budgetMs; }
    void setHandlerBudgetMs(int ms);
    void setOrderLimit(int count, int windowSeconds);
    const QTimer &handlerTimer() const { return m_timer; }
    // Someone else keeps the OnTimer interval (the terminal, for an expert in a process of its
    // own): valid requests come out as timerChanged() and fireTimer() runs OnTimer.
    void setExternalTimer(bool on) { m_externalTimer = on; }
    void fireTimer() { onTimer(); }
    // For measuring the watchdog's own cost only: calls run without a time limit.
    void setWatchdogEnabled(bool on) { m_guarded = on; }

signals:
    void log(const QString &message);
    // The expert stopped running (after an error, a stop or the order limit).
    void stopped();
    // With an external timer: run OnTimer every ms milliseconds from now; 0 stops it.
    void timerChanged(int ms);

private:
    enum class Outcome
    {
        Done,
        Threw,
        Interrupted
    };
    struct Thrown
    {
        QString name;
        QString message;
        int line = 0;
    };

    bool callHandler(QJSValue &handler, const QString &name, QString *error);
    void onTimer();
    void onTimerRequested(qint64 seconds);
    void finishPendingStop();
    void stopTimer();
    bool buildSandbox();
    Outcome evaluateGuarded(const QString &program, const QString &fileName, Thrown *thrown);
    Thrown describe(const QJSValue &value, const QStringList &trace);
    QString interruptedText() const;
    void arm();
    bool disarm();

    QJSEngine m_js;
    ExpertHost *m_host = nullptr;
    ExpertScriptGate *m_gate = nullptr;
    QTimer m_timer;
    QString m_name;
    QJSValue m_onInit;
    QJSValue m_onTick;
    QJSValue m_onDeinit;
    QJSValue m_onTimer;
    bool m_running = false;

    ExpertWatchdog::Slot *m_watch = nullptr;
    int m_budgetMs = 1000;
    // Engine-side helpers no script can reach: a guarded call and an error description.
    QJSValue m_guardedCall;
    QJSValue m_describe;
    QJSValue m_facade;
    int m_depth = 0;
    bool m_guarded = true;
    bool m_externalTimer = false;
    QString m_pendingStopLine;
};
