#include "experts/expertengine.h"

#include "experts/experthost.h"
#include "experts/expertscriptgate.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <utility>

namespace {

// Builds the script's `__host` around the gate, which stays in the closure: a frozen object
// without prototype whose own properties are exactly the host's methods. Also the guarded
// handler call and the error description, which the engine keeps and no script can reach.
const char sandboxSource[] = R"JS((function (g) {
    "use strict";
    var num = Number, str = String, E = Error, freeze = Object.freeze;
    function text(v) { return v === undefined || v === null ? "" : str(v); }
    // The gate's methods are looked up once: a lookup by name on every call costs more than
    // most calls themselves. Each keeps the gate it came from.
    var m_alert = g.alert, m_ask = g.ask, m_balance = g.balance, m_bars = g.bars, m_bid = g.bid,
        m_buy = g.buy, m_close = g.close, m_closeAll = g.closeAll, m_comment = g.comment,
        m_digits = g.digits, m_equity = g.equity, m_high = g.high, m_killTimer = g.killTimer,
        m_low = g.low, m_ma = g.ma, m_open = g.open, m_point = g.point,
        m_positionsCount = g.positionsCount, m_print = g.print, m_rsi = g.rsi, m_sell = g.sell,
        m_setTimer = g.setTimer, m_symbol = g.symbol;
    var h = Object.create(null);
    h.bid = function () { return m_bid(); };
    h.ask = function () { return m_ask(); };
    h.bars = function () { return m_bars(); };
    h.close = function (shift) { return m_close(num(shift)); };
    h.open = function (shift) { return m_open(num(shift)); };
    h.high = function (shift) { return m_high(num(shift)); };
    h.low = function (shift) { return m_low(num(shift)); };
    h.ma = function (period, method, shift) { return m_ma(num(period), num(method), num(shift)); };
    h.rsi = function (period, shift) { return m_rsi(num(period), num(shift)); };
    h.buy = function (lots, sl, tp) { m_buy(num(lots), num(sl), num(tp)); };
    h.sell = function (lots, sl, tp) { m_sell(num(lots), num(sl), num(tp)); };
    h.closeAll = function () { m_closeAll(); };
    h.positionsCount = function () { return m_positionsCount(); };
    h.balance = function () { return m_balance(); };
    h.equity = function () { return m_equity(); };
    h.print = function (message) { m_print(text(message)); };
    h.comment = function (message) { m_comment(text(message)); };
    h.alert = function (message) { m_alert(text(message)); };
    h.symbol = function () { return m_symbol(); };
    h.digits = function () { return m_digits(); };
    h.point = function () { return m_point(); };
    h.setTimer = function (seconds) { m_setTimer(num(seconds)); };
    h.killTimer = function () { m_killTimer(); };
    var names = Object.getOwnPropertyNames(h);
    for (var i = 0; i < names.length; ++i)
        freeze(h[names[i]]);
    function describe(e) {
        try {
            if (e instanceof E)
                return [str(e.name), str(e.message), e.lineNumber | 0];
            return ["Error", str(e), 0];
        } catch (inner) {
            return ["Error", "(an error that cannot be read)", 0];
        }
    }
    return {
        host: freeze(h),
        call: function (f) { try { f(); return null; } catch (e) { return describe(e); } },
        describe: describe
    };
}))JS";

// Line of the first entry of a stack trace ("function:line:column:file"), 0 when unknown.
int traceLine(const QStringList &trace)
{
    if (trace.isEmpty())
        return 0;
    const QStringList parts = trace.first().split(u':');
    return parts.size() > 1 ? qMax(0, parts.at(1).toInt()) : 0;
}

} // namespace

ExpertEngine::ExpertEngine(const Limits &limits, QObject *parent)
    : QObject(parent), m_host(new ExpertHost(this)), m_gate(new ExpertScriptGate(m_host, this))
{
    m_js.installExtensions(QJSEngine::ConsoleExtension);
    m_timer.setSingleShot(false);
    // Whole-second intervals: no batching of wake-ups, so a restart always reads as one.
    m_timer.setTimerType(Qt::PreciseTimer);

    m_budgetMs = qMax(1, limits.budgetMs);
    m_host->setOrderLimit(limits.orderLimit, qint64(limits.orderWindowSeconds) * 1000);
    m_watch = ExpertWatchdog::instance().add(&m_js, m_budgetMs);

    connect(&m_timer, &QTimer::timeout, this, &ExpertEngine::onTimer);
    connect(m_host, &ExpertHost::timerRequested, this, &ExpertEngine::onTimerRequested);
    connect(m_host, &ExpertHost::timerKilled, this, &ExpertEngine::stopTimer);
    connect(m_host, &ExpertHost::orderLimitReached, this, [this](int count, qint64 windowMs) {
        m_pendingStopLine = tr("Stopped: more than %1 orders within %2 s (expert order limit)")
                                .arg(count)
                                .arg(windowMs / 1000);
    });
    buildSandbox();
}

ExpertEngine::~ExpertEngine()
{
    m_timer.stop();
    ExpertWatchdog::instance().remove(m_watch);
}

bool ExpertEngine::buildSandbox()
{
    QJSEngine::setObjectOwnership(m_gate, QJSEngine::CppOwnership);
    const QJSValue builder = m_js.evaluate(QString::fromUtf8(sandboxSource));
    const QJSValue built = builder.call({m_js.newQObject(m_gate)});
    m_guardedCall = built.property(QStringLiteral("call"));
    m_describe = built.property(QStringLiteral("describe"));
    // Promise jobs run later from the event loop, where no budget guards them.
    m_js.globalObject().deleteProperty(QStringLiteral("Promise"));
    m_facade = built.property(QStringLiteral("host"));
    return m_guardedCall.isCallable() && m_describe.isCallable() && m_facade.isObject();
}

void ExpertEngine::setHandlerBudgetMs(int ms)
{
    m_budgetMs = qMax(1, ms);
    ExpertWatchdog::setBudget(m_watch, m_budgetMs);
}

void ExpertEngine::setOrderLimit(int count, int windowSeconds)
{
    m_host->setOrderLimit(count, qint64(windowSeconds) * 1000);
}

void ExpertEngine::arm()
{
    if (m_guarded)
        ExpertWatchdog::arm(m_watch);
}

bool ExpertEngine::disarm()
{
    return m_guarded && ExpertWatchdog::disarm(m_watch);
}

QString ExpertEngine::interruptedText() const
{
    return tr("interrupted after %1 ms").arg(m_budgetMs);
}

ExpertEngine::Thrown ExpertEngine::describe(const QJSValue &value, const QStringList &trace)
{
    Thrown thrown;
    const QJSValue parts = m_describe.call({value});
    thrown.name = parts.property(0).toString();
    thrown.message = parts.property(1).toString();
    thrown.line = parts.property(2).toInt();
    if (thrown.line == 0)
        thrown.line = traceLine(trace);
    return thrown;
}

ExpertEngine::Outcome ExpertEngine::evaluateGuarded(const QString &program, const QString &fileName,
                                                    Thrown *thrown)
{
    ++m_depth;
    arm();
    QStringList trace;
    const QJSValue result = m_js.evaluate(program, fileName, 1, &trace);
    const bool threw = result.isError() || !trace.isEmpty();
    if (threw)
        *thrown = describe(result, trace);
    const bool interrupted = disarm();
    --m_depth;
    if (interrupted)
        return Outcome::Interrupted;
    return threw ? Outcome::Threw : Outcome::Done;
}

bool ExpertEngine::loadScript(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = tr("Cannot open %1").arg(path);
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    file.close();
    return loadSource(QFileInfo(path).fileName(), source, error);
}

bool ExpertEngine::loadSource(const QString &fileName, const QString &source, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    m_name = QFileInfo(fileName).completeBaseName();

    if (!m_facade.isObject())
        return fail(tr("Runtime prelude error: %1").arg(tr("the script sandbox is unavailable")));
    m_js.globalObject().setProperty(QStringLiteral("__host"), m_facade);

    Thrown thrown;
    QFile prelude(QStringLiteral(":/ea_prelude.js"));
    if (prelude.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(prelude.readAll());
        switch (evaluateGuarded(text, QStringLiteral("ea_prelude.js"), &thrown)) {
        case Outcome::Done:
            break;
        case Outcome::Threw:
            return fail(tr("Runtime prelude error: %1: %2").arg(thrown.name, thrown.message));
        case Outcome::Interrupted:
            return fail(tr("Runtime prelude error: %1").arg(interruptedText()));
        }
    }

    switch (evaluateGuarded(source, fileName, &thrown)) {
    case Outcome::Done:
        break;
    case Outcome::Threw:
        return fail(tr("%1 at line %2: %3").arg(thrown.name).arg(thrown.line).arg(thrown.message));
    case Outcome::Interrupted:
        return fail(tr("Top level: %1").arg(interruptedText()));
    }

    // Looked up once; a handler defined or replaced later is never called. A getter in place
    // of a handler is script code too, so the lookup runs under the budget as well.
    arm();
    const QJSValue global = m_js.globalObject();
    m_onInit = global.property(QStringLiteral("OnInit"));
    m_onTick = global.property(QStringLiteral("OnTick"));
    m_onDeinit = global.property(QStringLiteral("OnDeinit"));
    m_onTimer = global.property(QStringLiteral("OnTimer"));
    if (disarm()) {
        m_onInit = m_onTick = m_onDeinit = m_onTimer = QJSValue();
        return fail(tr("Top level: %1").arg(interruptedText()));
    }

    if (m_onInit.isCallable()) {
        if (!callHandler(m_onInit, QStringLiteral("OnInit"), error)) {
            stopTimer();
            return false;
        }
    }
    if (!m_pendingStopLine.isEmpty()) {
        stopTimer();
        const QString line = std::exchange(m_pendingStopLine, QString());
        return fail(line);
    }
    m_running = true;
    emit log(tr("%1 loaded").arg(m_name));
    return true;
}

bool ExpertEngine::callHandler(QJSValue &handler, const QString &name, QString *error)
{
    ++m_depth;
    arm();
    const QJSValue result = m_guardedCall.call({handler});
    QString message;
    if (result.isError()) {
        message = tr("%1: %2 (line %3)")
                      .arg(name, result.property(QStringLiteral("message")).toString())
                      .arg(result.property(QStringLiteral("lineNumber")).toInt());
    } else if (!result.isNull()) {
        message = tr("%1: %2 (line %3)")
                      .arg(name, result.property(1).toString())
                      .arg(result.property(2).toInt());
    }
    const bool interrupted = disarm();
    --m_depth;
    if (interrupted)
        message = QStringLiteral("%1: %2").arg(name, interruptedText());
    if (message.isEmpty())
        return true;
    if (error)
        *error = message;
    emit log(message);
    return false;
}

void ExpertEngine::tick()
{
    if (!m_running || !m_onTick.isCallable())
        return;
    QString message;
    if (!callHandler(m_onTick, QStringLiteral("OnTick"), &message)) {
        emit log(tr("Stopped after error in OnTick: %1").arg(message));
        m_pendingStopLine.clear();
        stopTimer();
        if (m_running && m_onDeinit.isCallable())
            callHandler(m_onDeinit, QStringLiteral("OnDeinit"), nullptr);
        m_running = false;
        emit stopped();
        return;
    }
    finishPendingStop();
}

void ExpertEngine::onTimer()
{
    if (m_onTimer.isCallable())
        callHandler(m_onTimer, QStringLiteral("OnTimer"), nullptr);
    finishPendingStop();
}

void ExpertEngine::onTimerRequested(qint64 seconds)
{
    // Non-positive and out-of-range intervals (beyond what a timer can hold) change nothing.
    if (seconds <= 0 || seconds > INT_MAX / 1000)
        return;
    if (m_externalTimer)
        emit timerChanged(static_cast<int>(seconds * 1000));
    else
        m_timer.start(static_cast<int>(seconds * 1000));
}

void ExpertEngine::stopTimer()
{
    if (m_externalTimer)
        emit timerChanged(0);
    else
        m_timer.stop();
}

void ExpertEngine::finishPendingStop()
{
    if (m_depth > 0 || m_pendingStopLine.isEmpty())
        return;
    stopWithReason(std::exchange(m_pendingStopLine, QString()));
}

void ExpertEngine::stop()
{
    stopTimer();
    const bool wasRunning = m_running;
    if (m_running && m_onDeinit.isCallable())
        callHandler(m_onDeinit, QStringLiteral("OnDeinit"), nullptr);
    m_running = false;
    m_pendingStopLine.clear();
    if (wasRunning)
        emit stopped();
}

void ExpertEngine::stopWithReason(const QString &line)
{
    if (!m_running)
        return;
    emit log(line);
    stop();
}

// Here rather than with the layer's other meta-object code, so that korvane-expert, which needs
// this class but not the terminal's side, links only what it uses.
#include "moc_expertengine.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
