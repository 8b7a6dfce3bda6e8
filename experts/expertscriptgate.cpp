#include "experts/expertscriptgate.h"

#include "experts/experthost.h"

#include <cmath>

ExpertScriptGate::ExpertScriptGate(ExpertHost *host, QObject *parent)
    : QObject(parent), m_host(host)
{
}

ExpertScriptGate::~ExpertScriptGate() = default;

qint64 ExpertScriptGate::integer(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^62 is far beyond any series or timer; keeping below it leaves room for n - 1 - shift.
    constexpr double limit = 4611686018427387904.0;
    if (!(std::fabs(value) < limit))
        return -1;
    return static_cast<qint64>(std::trunc(value));
}

double ExpertScriptGate::bid() const
{
    return m_host->bid();
}

double ExpertScriptGate::ask() const
{
    return m_host->ask();
}

int ExpertScriptGate::bars() const
{
    return m_host->bars();
}

double ExpertScriptGate::close(double shift) const
{
    return m_host->close(integer(shift));
}

double ExpertScriptGate::open(double shift) const
{
    return m_host->open(integer(shift));
}

double ExpertScriptGate::high(double shift) const
{
    return m_host->high(integer(shift));
}

double ExpertScriptGate::low(double shift) const
{
    return m_host->low(integer(shift));
}

double ExpertScriptGate::ma(double period, double method, double shift) const
{
    return m_host->ma(integer(period), integer(method), integer(shift));
}

double ExpertScriptGate::rsi(double period, double shift) const
{
    return m_host->rsi(integer(period), integer(shift));
}

void ExpertScriptGate::buy(double lots, double sl, double tp) const
{
    m_host->buy(lots, sl, tp);
}

void ExpertScriptGate::sell(double lots, double sl, double tp) const
{
    m_host->sell(lots, sl, tp);
}

void ExpertScriptGate::closeAll() const
{
    m_host->closeAll();
}

int ExpertScriptGate::positionsCount() const
{
    return m_host->positionsCount();
}

double ExpertScriptGate::balance() const
{
    return m_host->balance();
}

double ExpertScriptGate::equity() const
{
    return m_host->equity();
}

void ExpertScriptGate::print(const QString &message) const
{
    m_host->print(message);
}

void ExpertScriptGate::comment(const QString &message) const
{
    m_host->comment(message);
}

void ExpertScriptGate::alert(const QString &message) const
{
    m_host->alert(message);
}

QString ExpertScriptGate::symbol() const
{
    return m_host->symbol();
}

int ExpertScriptGate::digits() const
{
    return m_host->digits();
}

double ExpertScriptGate::point() const
{
    return m_host->point();
}

void ExpertScriptGate::setTimer(double seconds) const
{
    m_host->setTimer(integer(seconds));
}

void ExpertScriptGate::killTimer() const
{
    m_host->killTimer();
}

// Here rather than with the layer's other meta-object code, so that korvane-expert, which needs
// this class but not the terminal's side, links only what it uses.
#include "moc_expertscriptgate.cpp" // NOLINT(bugprone-suspicious-include): meta-object code kept with its class
