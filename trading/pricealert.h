#pragma once

#include <QList>
#include <QString>

// One price alert: waits for the bid of a symbol to reach a price from below or from above.
struct PriceAlert
{
    QString symbol;
    bool above = false; // fires when bid >= price; otherwise when bid <= price
    double price = 0;
    bool triggered = false; // a fired alert is never checked again

    // Both bounds inclusive; a bid that is not above 0 never fires.
    bool firesAt(double bid) const;

    friend bool operator==(const PriceAlert &, const PriceAlert &) = default;
};

// The stored form: the compact JSON text of an array of {"symbol","above","price","triggered"}.
namespace PriceAlertStore {

struct Parsed
{
    QList<PriceAlert> alerts;
    // Empty when the text was readable; otherwise why it was not (part or all of it).
    QString error;
};

// An empty text is a readable empty list. Elements that are not objects are dropped and reported.
Parsed parse(const QString &text);
QString serialize(const QList<PriceAlert> &alerts);

} // namespace PriceAlertStore
