#pragma once

#include "net/pricequotes.h"
#include "net/symbolrecord.h"
#include "net/traderecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What an order costs or earns in the account currency before it is sent: the money at its stop
// and at its target for a volume, the volume that keeps the loss at the stop within an amount,
// and the money a one-pip move is worth. Works from the symbol records (contract size, digits,
// the quote currency) and the last prices of the feed; a quote currency other than the account
// currency converts through the symbol that pairs the two, and where there is none (or it has
// no price yet) the answer says so instead of giving a figure.
class RiskCalculator final
{
public:
    using Side = TradeSide;

    struct Money
    {
        enum class State
        {
            Ok,
            NoPrice,      // the symbol, its price or the entry price is not known
            NoConversion, // no symbol converts its quote currency into the account currency
        };
        State state = State::NoPrice;
        double amount = 0; // in the account currency; meaningful only when Ok

        bool ok() const { return state == State::Ok; }
    };

    static constexpr double volumeStep = 0.01;
    static constexpr double maxVolume = 1000;

    explicit RiskCalculator(const QString &accountCurrency = QStringLiteral("USD"));

    void setAccountCurrency(const QString &currency);
    QString accountCurrency() const { return m_accountCurrency; }

    void setSymbols(const QList<SymbolRecord> &records);
    // The quotes of a price message of the feed; each symbol keeps its last price.
    void updateQuotes(const PriceQuotes &quotes);

    double bid(const QString &symbol) const;
    double ask(const QString &symbol) const;

    // The currency a symbol's prices are quoted in: its "quoteCurrency" member, else the last
    // three letters of a six-letter name (EURJPY: JPY); empty when neither says.
    static QString quoteCurrency(const SymbolRecord &record);

    // The factor that turns an amount in the symbol's quote currency into the account currency
    // (1 when they are the same), in `amount`; NoConversion when no symbol pairs the two, NoPrice
    // while the pairing symbol has no price yet.
    Money conversionRate(const QString &symbol) const;

    // Where an order enters: a market order at the side's current price (ask for a buy, bid for
    // a sell), a pending order at its trigger price. 0 when not known.
    double entryPrice(const QString &symbol, Side side, bool pending, double trigger) const;

    // The profit (negative: a loss) of `volume` lots bought or sold at `entry` and closed at
    // `exit`.
    Money result(const QString &symbol, Side side, double volume, double entry, double exit) const;

    // The largest volume in steps of 0.01 lot, at most maxVolume, whose loss at the stop stays
    // within maxLoss; 0 when even 0.01 lot loses more. NoPrice / NoConversion as for result, and
    // NoPrice too when the stop is not on the losing side of the entry.
    struct Volume
    {
        Money::State state = Money::State::NoPrice;
        double lots = 0;
    };
    Volume volumeForLoss(const QString &symbol, Side side, double entry, double stop,
                         double maxLoss) const;

    // The money one pip is worth at `volume` lots: a pip is ten points on a 3- or 5-digit
    // symbol and one point on any other.
    Money pipValue(const QString &symbol, double volume) const;
    static double pipSize(int digits);

    // The side whose stop this is: a stop below the entry belongs to a buy, above it to a sell
    // (for a market order the entry of a buy is the ask, of a sell the bid). Empty when the stop
    // is 0 or lies between the two entries.
    static std::optional<Side> sideOfStop(double stop, double buyEntry, double sellEntry);
    // The same for a target: above the entry a buy, below it a sell.
    static std::optional<Side> sideOfTarget(double target, double buyEntry, double sellEntry);

private:
    struct Quote
    {
        double bid = 0;
        double ask = 0;
    };

    double contractSize(const QString &symbol) const;

    QString m_accountCurrency;
    QHash<QString, SymbolRecord> m_records;
    QHash<QString, Quote> m_quotes;
};
