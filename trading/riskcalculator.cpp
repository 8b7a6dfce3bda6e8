#include "trading/riskcalculator.h"

#include <cmath>

namespace {

bool isCurrencyCode(const QString &text)
{
    if (text.size() != 3)
        return false;
    for (const QChar c : text) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}

} // namespace

RiskCalculator::RiskCalculator(const QString &accountCurrency) : m_accountCurrency(accountCurrency)
{
}

void RiskCalculator::setAccountCurrency(const QString &currency)
{
    m_accountCurrency = currency;
}

void RiskCalculator::setSymbols(const QList<SymbolRecord> &records)
{
    m_records.clear();
    for (const SymbolRecord &record : records)
        m_records.insert(record.name, record);
}

void RiskCalculator::updateQuotes(const PriceQuotes &quotes)
{
    for (const PriceQuote &quote : quotes) {
        // A side missing from an update keeps its last value, as the lists do.
        if (quote.bid <= 0 && quote.ask <= 0)
            continue;
        Quote &kept = m_quotes[quote.symbol];
        if (quote.bid > 0)
            kept.bid = quote.bid;
        if (quote.ask > 0)
            kept.ask = quote.ask;
    }
}

double RiskCalculator::bid(const QString &symbol) const
{
    return m_quotes.value(symbol).bid;
}

double RiskCalculator::ask(const QString &symbol) const
{
    return m_quotes.value(symbol).ask;
}

QString RiskCalculator::quoteCurrency(const SymbolRecord &record)
{
    const QString given = record.quoteCurrency.trimmed();
    if (!given.isEmpty())
        return given.toUpper();
    const QString &name = record.name;
    if (name.size() == 6 && isCurrencyCode(name.left(3)) && isCurrencyCode(name.right(3)))
        return name.right(3);
    return QString();
}

double RiskCalculator::contractSize(const QString &symbol) const
{
    const double size = m_records.value(symbol).contractSize;
    // The order dialog's notional counts a missing size as 1; so do the figures here.
    return size > 0 ? size : 1;
}

RiskCalculator::Money RiskCalculator::conversionRate(const QString &symbol) const
{
    if (!m_records.contains(symbol))
        return Money{Money::State::NoPrice, 0};
    const QString quote = quoteCurrency(m_records.value(symbol));
    if (quote.isEmpty() || m_accountCurrency.isEmpty())
        return Money{Money::State::NoConversion, 0};
    if (quote == m_accountCurrency)
        return Money{Money::State::Ok, 1};
    // QUOTE/ACCOUNT is worth its price in the account currency; ACCOUNT/QUOTE its inverse.
    const struct
    {
        QString name;
        bool inverse;
    } pairs[] = {{quote + m_accountCurrency, false}, {m_accountCurrency + quote, true}};
    for (const auto &pair : pairs) {
        if (!m_records.contains(pair.name))
            continue;
        const Quote q = m_quotes.value(pair.name);
        if (!(q.bid > 0) || !(q.ask > 0))
            return Money{Money::State::NoPrice, 0};
        const double mid = (q.bid + q.ask) / 2;
        return Money{Money::State::Ok, pair.inverse ? 1 / mid : mid};
    }
    return Money{Money::State::NoConversion, 0};
}

double RiskCalculator::entryPrice(const QString &symbol, Side side, bool pending,
                                  double trigger) const
{
    if (pending)
        return trigger > 0 ? trigger : 0;
    return side == Side::Buy ? ask(symbol) : bid(symbol);
}

RiskCalculator::Money RiskCalculator::result(const QString &symbol, Side side, double volume,
                                             double entry, double exit) const
{
    if (!(entry > 0) || !(exit > 0))
        return Money{Money::State::NoPrice, 0};
    const Money rate = conversionRate(symbol);
    if (!rate.ok())
        return rate;
    const double move = side == Side::Buy ? exit - entry : entry - exit;
    return Money{Money::State::Ok, move * volume * contractSize(symbol) * rate.amount};
}

RiskCalculator::Volume RiskCalculator::volumeForLoss(const QString &symbol, Side side, double entry,
                                                     double stop, double maxLoss) const
{
    const Money perLot = result(symbol, side, 1, entry, stop);
    if (!perLot.ok())
        return Volume{perLot.state, 0};
    const double lossPerLot = -perLot.amount;
    if (!(lossPerLot > 0))
        return Volume{Money::State::NoPrice, 0};
    if (!(maxLoss > 0))
        return Volume{Money::State::Ok, 0};
    // Whole steps; the small allowance keeps 0.5 from reading as 0.49 after a binary round
    // trip without letting a real excess through.
    const double steps = std::floor(maxLoss / lossPerLot / volumeStep * (1 + 1e-9));
    const double lots = std::min(steps * volumeStep, maxVolume);
    return Volume{Money::State::Ok, lots >= volumeStep ? std::round(lots * 100) / 100 : 0};
}

double RiskCalculator::pipSize(int digits)
{
    const double point = std::pow(10.0, -digits);
    return digits == 3 || digits == 5 ? point * 10 : point;
}

RiskCalculator::Money RiskCalculator::pipValue(const QString &symbol, double volume) const
{
    if (!m_records.contains(symbol))
        return Money{Money::State::NoPrice, 0};
    const Money rate = conversionRate(symbol);
    if (!rate.ok())
        return rate;
    const double pip = pipSize(m_records.value(symbol).digits);
    return Money{Money::State::Ok, pip * volume * contractSize(symbol) * rate.amount};
}

std::optional<RiskCalculator::Side> RiskCalculator::sideOfStop(double stop, double buyEntry,
                                                               double sellEntry)
{
    if (!(stop > 0))
        return std::nullopt;
    if (buyEntry > 0 && stop < buyEntry && !(sellEntry > 0 && stop > sellEntry))
        return Side::Buy;
    if (sellEntry > 0 && stop > sellEntry && !(buyEntry > 0 && stop < buyEntry))
        return Side::Sell;
    return std::nullopt;
}

std::optional<RiskCalculator::Side> RiskCalculator::sideOfTarget(double target, double buyEntry,
                                                                 double sellEntry)
{
    if (!(target > 0))
        return std::nullopt;
    if (buyEntry > 0 && target > buyEntry && !(sellEntry > 0 && target < sellEntry))
        return Side::Buy;
    if (sellEntry > 0 && target < sellEntry && !(buyEntry > 0 && target > buyEntry))
        return Side::Sell;
    return std::nullopt;
}
