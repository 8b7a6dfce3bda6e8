#include "experts/experthost.h"

#include <QtMath>

#include <algorithm>

namespace {

// Periods whose exponential values are kept at once; a script asking for more periods costs
// walks, not memory.
constexpr std::size_t maxEmaLines = 8;

double emaStep(double k, double close, double previous)
{
    return k * close + (1.0 - k) * previous;
}

} // namespace

ExpertHost::ExpertHost(QObject *parent) : QObject(parent)
{
    m_orderClock.start();
}

ExpertHost::~ExpertHost() = default;

void ExpertHost::setCandles(const QList<Candle> *candles)
{
    m_candles = candles;
    seriesChangedFrom(0);
}

void ExpertHost::seriesChangedFrom(qsizetype index)
{
    const qsizetype from = std::max<qsizetype>(index, 0);
    for (EmaLine &line : m_emaLines) {
        // values[j] belongs to bar period - 1 + j.
        const qint64 keep = std::max<qint64>(0, from - (line.period - 1));
        if (static_cast<qint64>(line.values.size()) > keep)
            line.values.resize(static_cast<std::size_t>(keep));
    }
    if (from == 0)
        m_emaLines.clear();
}

double ExpertHost::bid() const
{
    return bidFn ? bidFn() : 0.0;
}

double ExpertHost::ask() const
{
    return askFn ? askFn() : 0.0;
}

int ExpertHost::bars() const
{
    return m_candles ? static_cast<int>(std::min<qsizetype>(m_candles->size(), INT_MAX)) : 0;
}

const Candle *ExpertHost::candleAt(qint64 shift) const
{
    if (!m_candles)
        return nullptr;
    const qint64 n = m_candles->size();
    // Out of range shifts of any size stay out of range: no 32-bit wrap-around.
    if (shift < 0 || shift >= n)
        return nullptr;
    return &m_candles->at(static_cast<qsizetype>(n - 1 - shift));
}

double ExpertHost::close(qint64 shift) const
{
    const Candle *c = candleAt(shift);
    return c ? c->close : 0.0;
}

double ExpertHost::open(qint64 shift) const
{
    const Candle *c = candleAt(shift);
    return c ? c->open : 0.0;
}

double ExpertHost::high(qint64 shift) const
{
    const Candle *c = candleAt(shift);
    return c ? c->high : 0.0;
}

double ExpertHost::low(qint64 shift) const
{
    const Candle *c = candleAt(shift);
    return c ? c->low : 0.0;
}

double ExpertHost::ma(qint64 period, qint64 method, qint64 shift)
{
    if (!m_candles || period < 1 || shift < 0)
        return 0.0;
    const qint64 n = m_candles->size();
    if (shift >= n)
        return 0.0;
    const qint64 end = n - 1 - shift;
    if (end < period - 1)
        return 0.0;
    if (method == 1)
        return emaAt(period, end);
    double sum = 0;
    for (qint64 i = end - period + 1; i <= end; ++i)
        sum += m_candles->at(static_cast<qsizetype>(i)).close;
    return sum / static_cast<double>(period);
}

ExpertHost::EmaLine &ExpertHost::emaLine(qint64 period)
{
    for (EmaLine &line : m_emaLines) {
        if (line.period == period)
            return line;
    }
    if (m_emaLines.size() >= maxEmaLines) {
        auto oldest = std::min_element(
            m_emaLines.begin(), m_emaLines.end(),
            [](const EmaLine &a, const EmaLine &b) { return a.lastUse < b.lastUse; });
        m_emaLines.erase(oldest);
    }
    m_emaLines.push_back(EmaLine{period, {}, 0});
    return m_emaLines.back();
}

// The value of the whole walk from the seed at the start of the list to bar end, the same
// arithmetic in the same order; only the values of closed bars are kept between calls, so a
// live price (which changes the forming bar) costs one step.
double ExpertHost::emaAt(qint64 period, qint64 end)
{
    const QList<Candle> &candles = *m_candles;
    const qint64 n = candles.size();
    // A list replaced or shortened without notice must not reuse values of another list.
    if (candles.first().time != m_emaFirstTime || n < m_emaBars) {
        if (candles.first().time != m_emaFirstTime)
            seriesChangedFrom(0);
        else
            seriesChangedFrom(std::max<qint64>(n - 1, 0));
        m_emaFirstTime = candles.first().time;
    }
    m_emaBars = n;

    const double k = 2.0 / static_cast<double>(period + 1);
    auto seed = [&] {
        double sum = 0;
        for (qint64 i = 0; i < period; ++i)
            sum += candles.at(static_cast<qsizetype>(i)).close;
        return sum / static_cast<double>(period);
    };
    const qint64 lastClosed = n - 2;
    const qint64 target = std::min(end, lastClosed);
    if (target < period - 1)
        return seed(); // end is the forming bar and also the seed's last bar
    EmaLine &line = emaLine(period);
    line.lastUse = ++m_emaUse;
    if (line.values.empty())
        line.values.push_back(seed());
    qint64 index = period - 1 + static_cast<qint64>(line.values.size()) - 1;
    // Grown geometrically: an exact reserve here would copy the whole line on every new bar.
    const auto needed = static_cast<std::size_t>(target - (period - 1) + 1);
    if (needed > line.values.capacity())
        line.values.reserve(std::max(needed, line.values.capacity() * 2));
    while (index < target) {
        ++index;
        line.values.push_back(
            emaStep(k, candles.at(static_cast<qsizetype>(index)).close, line.values.back()));
    }
    const double atTarget = line.values[static_cast<std::size_t>(target - (period - 1))];
    if (end == target)
        return atTarget;
    return emaStep(k, candles.at(static_cast<qsizetype>(end)).close, atTarget);
}

double ExpertHost::rsi(qint64 period, qint64 shift) const
{
    if (!m_candles || period < 1 || shift < 0)
        return 0.0;
    const qint64 n = m_candles->size();
    if (shift >= n)
        return 0.0;
    const qint64 end = n - 1 - shift;
    if (end < period)
        return 0.0;
    double gains = 0;
    double losses = 0;
    for (qint64 i = end - period + 1; i <= end; ++i) {
        const double d = m_candles->at(static_cast<qsizetype>(i)).close -
                         m_candles->at(static_cast<qsizetype>(i - 1)).close;
        if (d >= 0)
            gains += d;
        else
            losses += -d;
    }
    const double averageGain = gains / static_cast<double>(period);
    const double averageLoss = losses / static_cast<double>(period);
    if (averageLoss == 0)
        return 100.0;
    return 100.0 - 100.0 / (1.0 + averageGain / averageLoss);
}

void ExpertHost::buy(double lots, double sl, double tp)
{
    order(QStringLiteral("BUY"), lots, sl, tp);
}

void ExpertHost::sell(double lots, double sl, double tp)
{
    order(QStringLiteral("SELL"), lots, sl, tp);
}

void ExpertHost::order(const QString &side, double lots, double sl, double tp)
{
    if (!orderFn || m_orderLimit.isReached())
        return;
    if (!m_orderLimit.admit(clockFn ? clockFn() : m_orderClock.elapsed())) {
        emit orderLimitReached(m_orderLimit.count(), m_orderLimit.windowMs());
        return;
    }
    orderFn(side, lots, sl, tp);
}

void ExpertHost::closeAll()
{
    if (closeAllFn)
        closeAllFn();
}

int ExpertHost::positionsCount() const
{
    return positionsFn ? positionsFn() : 0;
}

double ExpertHost::balance() const
{
    return balanceFn ? balanceFn() : 0.0;
}

double ExpertHost::equity() const
{
    return equityFn ? equityFn() : 0.0;
}

void ExpertHost::print(const QString &message)
{
    if (printFn)
        printFn(message);
}

void ExpertHost::comment(const QString &message)
{
    if (commentFn)
        commentFn(message);
}

void ExpertHost::alert(const QString &message)
{
    if (alertFn)
        alertFn(message);
}

double ExpertHost::point() const
{
    return qPow(10.0, -m_digits);
}

void ExpertHost::setTimer(qint64 seconds)
{
    emit timerRequested(seconds);
}

void ExpertHost::killTimer()
{
    emit timerKilled();
}

void ExpertHost::setOrderLimit(int count, qint64 windowMs)
{
    m_orderLimit.set(count, windowMs);
}

// Here rather than with the layer's other meta-object code, so that korvane-expert, which needs
// this class but not the terminal's side, links only what it uses.
#include "moc_experthost.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
