#include "experts/testerchild.h"

#include "experts/expertchannel.h"
#include "experts/expertengine.h"
#include "experts/experthost.h"
#include "experts/expertprocessmain.h"
#include "experts/experttext.h"
#include "experts/replayaccount.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

using ExpertWire::Type;

constexpr qsizetype maxScriptBytes = qsizetype{16} * 1024 * 1024;
// A slice of the replay, after which the channel is read: well within the 100 ms a stop has.
constexpr qint64 sliceMs = 5;
constexpr qint64 progressEveryMs = 100;

TesterChild *current = nullptr;

void onMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (current && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        current->console(message);
        return;
    }
    std::fprintf(stderr, "korvane-expert: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int TesterChild::run(int argc, char **argv)
{
    return ExpertProcessMain::run<TesterChild>(argc, argv, onMessage);
}

TesterChild::TesterChild(int channelFd, QObject *parent)
    : QObject(parent), m_channel(new ExpertChannel(channelFd, ExpertWire::maxFrameToChild, this)),
      m_engine(new ExpertEngine(ExpertEngine::Limits{}, this))
{
    m_engine->setExternalTimer(true);
    m_channel->setHandler(
        [this](ExpertWire::Type type, QByteArrayView payload) { onFrame(type, payload); });
    connect(m_channel, &ExpertChannel::ended, this, [this] {
        if (!m_ending) {
            m_ending = true;
            emit finished(0);
        }
    });
    connect(m_engine, &ExpertEngine::log, this, [this](const QString &message) { line(message); });
    connect(m_engine, &ExpertEngine::timerChanged, this, [this](int ms) {
        m_timerMs = ms;
        if (m_account)
            m_nextBeat = m_account->time() + ms;
    });
    connect(m_engine, &ExpertEngine::stopped, this, [this] {
        // An error or the order limit stopped the expert: the test ends with what it did.
        if (m_running && !m_stopRequested) {
            m_stopRequested = true;
            m_stopError = tr("the expert stopped");
        }
    });
    installHost();
    current = this;
}

TesterChild::~TesterChild()
{
    if (current == this)
        current = nullptr;
}

void TesterChild::installHost()
{
    ExpertHost *host = m_engine->host();
    host->setCandles(&m_series);
    host->bidFn = [this] { return m_account ? m_account->bid() : 0.0; };
    host->askFn = [this] { return m_account ? m_account->ask() : 0.0; };
    host->balanceFn = [this] { return m_account ? m_account->balance() : 0.0; };
    host->equityFn = [this] { return m_account ? m_account->equity() : 0.0; };
    host->positionsFn = [this] { return m_account ? m_account->openCount() : 0; };
    host->clockFn = [this] { return m_account ? m_account->time() : 0; };
    host->orderFn = [this](const QString &side, double lots, double sl, double tp) {
        if (!m_account)
            return;
        QString error;
        if (!m_account->marketOrder(side == u"BUY", lots, sl, tp, &error))
            line(tr("Order refused: %1").arg(error));
    };
    host->closeAllFn = [this] {
        if (m_account)
            m_account->closeAll(TesterTrade::Reason::Expert);
    };
    host->printFn = [this](const QString &message) { line(message); };
    host->alertFn = [this](const QString &message) { line(message); };
    // A test has no chart to show a comment on.
    host->commentFn = [](const QString &) {};
}

void TesterChild::sendReady(bool filtered, const QString &note)
{
    send(ExpertWire::Writer(Type::Ready)
             .u32(ExpertWire::protocolVersion)
             .u8(filtered ? 1 : 0)
             .text(note)
             .finish());
}

void TesterChild::send(const QByteArray &frame)
{
    m_channel->send(frame);
}

void TesterChild::console(const QString &text)
{
    line(text);
}

void TesterChild::line(const QString &text)
{
    if (m_linesKept >= m_test.maxLines) {
        ++m_linesDropped;
        return;
    }
    ++m_linesKept;
    m_lines.append({m_account ? m_account->time() : 0, ExpertText::line(text)});
}

void TesterChild::fail()
{
    if (!m_ending) {
        m_ending = true;
        m_channel->close();
        emit finished(3);
    }
}

void TesterChild::onFrame(Type type, QByteArrayView payload)
{
    if (m_ending)
        return;
    ExpertWire::Reader in(payload);
    switch (type) {
    case Type::TestInit:
        return onInit(in);
    case Type::TestBars:
        if (!m_initialised || m_running)
            return fail();
        in.candles(m_history, ExpertWire::historyPart);
        if (!in.done())
            return fail();
        return;
    case Type::TestRun:
        if (!m_initialised || m_running || !in.done())
            return fail();
        m_running = true;
        m_series.reserve(m_history.size());
        m_progressClock.start();
        QTimer::singleShot(0, this, &TesterChild::runSlice);
        return;
    case Type::Stop:
        (void)in.text(4096);
        if (!m_running)
            return end(true, QString());
        m_stopRequested = true;
        return;
    default:
        return fail();
    }
}

void TesterChild::onInit(ExpertWire::Reader &in)
{
    const QString fileName = in.text(4096);
    const QString source = in.text(maxScriptBytes);
    if (m_initialised || !TesterWire::readTest(in, &m_test) || !in.done())
        return fail();
    m_initialised = true;
    m_account = std::make_unique<ReplayAccount>(m_test.settings, m_test.barMs);
    m_engine->setHandlerBudgetMs(m_test.settings.handlerBudgetMs);
    m_engine->host()->setOrderLimit(m_test.orderLimit, m_test.orderWindowMs);
    m_engine->host()->setSymbol(m_test.settings.symbol);
    m_engine->host()->setDigits(m_test.settings.digits);

    QString error;
    if (m_engine->loadSource(fileName, source, &error)) {
        send(ExpertWire::Writer(Type::Loaded).finish());
        return;
    }
    send(ExpertWire::Writer(Type::LoadFailed).text(ExpertText::line(error)).finish());
    m_ending = true;
    m_channel->flush(2000);
    emit finished(0);
}

void TesterChild::runSlice()
{
    if (m_ending)
        return;
    QElapsedTimer slice;
    slice.start();
    while (m_next < m_history.size() && !m_stopRequested && !m_account->isDecided()) {
        replayBar(m_history.at(m_next));
        ++m_next;
        if (slice.elapsed() >= sliceMs)
            break;
    }
    if (m_stopRequested)
        return end(true, m_stopError);
    if (m_next >= m_history.size() || m_account->isDecided())
        return end(false, QString());
    if (m_progressClock.elapsed() >= progressEveryMs) {
        m_progressClock.restart();
        sendProgress();
    }
    QTimer::singleShot(0, this, &TesterChild::runSlice);
}

void TesterChild::replayBar(const Candle &bar)
{
    m_account->replayBar(bar, [this, &bar](int index) { onPrice(bar, index); });
    // The bar as the history has it, volume included, once its last price is replayed.
    if (!m_series.isEmpty() && m_series.last().time == bar.time)
        m_series.last() = bar;
}

void TesterChild::onPrice(const Candle &bar, int index)
{
    const std::array<double, 4> path = ReplayAccount::path(bar);
    const double price = path[std::size_t(index)];
    ExpertHost *host = m_engine->host();
    if (index == 0) {
        m_series.append(Candle{bar.time, price, price, price, price, 0});
    } else {
        Candle &c = m_series.last();
        c.high = std::max(c.high, price);
        c.low = std::min(c.low, price);
        c.close = price;
        if (index == 3)
            c = bar;
    }
    host->seriesChangedFrom(m_series.size() - 1);
    if (!m_engine->isRunning())
        return;
    m_engine->tick();
    if (m_timerMs > 0 && m_account->time() >= m_nextBeat && m_engine->isRunning()) {
        m_nextBeat = m_account->time() + m_timerMs;
        m_engine->fireTimer();
    }
}

void TesterChild::sendProgress()
{
    const QList<TesterTrade> &trades = m_account->trades();
    while (m_tradesSent < trades.size()) {
        ExpertWire::Writer out(Type::TestTrades);
        const qsizetype n =
            std::min<qsizetype>(trades.size() - m_tradesSent, TesterWire::tradesPerFrame);
        out.u32(quint32(n));
        for (qsizetype i = 0; i < n; ++i)
            TesterWire::writeTrade(out, trades.at(m_tradesSent + i));
        m_tradesSent += n;
        send(out.finish());
    }
    const std::vector<TesterPoint> &curve = m_account->curve();
    while (m_pointsSent < curve.size()) {
        ExpertWire::Writer out(Type::TestPoints);
        const std::size_t n =
            std::min<std::size_t>(curve.size() - m_pointsSent, TesterWire::pointsPerFrame);
        out.u32(quint32(n));
        for (std::size_t i = 0; i < n; ++i)
            TesterWire::writePoint(out, curve[m_pointsSent + i]);
        m_pointsSent += n;
        send(out.finish());
    }
    for (const auto &[time, text] : std::as_const(m_lines))
        send(ExpertWire::Writer(Type::TestLine).i64(time).text(text).finish());
    m_lines.clear();
    ExpertWire::Writer progress(Type::TestProgress);
    progress.i64(m_next).f64(m_account->balance());
    TesterWire::writeFigures(progress, m_account->figures());
    TesterWire::writeVerdict(progress, m_account->verdict());
    progress.i32(m_linesDropped);
    send(progress.finish());
}

void TesterChild::end(bool partial, const QString &error)
{
    if (m_ending)
        return;
    m_running = false;
    // OnDeinit first, so that what it prints or closes is part of the report.
    m_engine->stop();
    if (m_account)
        m_account->finish(partial ? TesterTrade::Reason::Stopped : TesterTrade::Reason::End);
    if (m_account)
        sendProgress();
    send(ExpertWire::Writer(Type::TestDone).u8(partial ? 1 : 0).text(error).finish());
    m_ending = true;
    m_channel->flush(2000);
    emit finished(0);
}

// Here rather than with the layer's other meta-object code, so that korvane-expert links only
// what it uses.
#include "moc_testerchild.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
