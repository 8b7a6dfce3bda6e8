#pragma once

#include "sim/simtypes.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The answers and feed messages of `--lean`: only what a client of the platform may rely on, and
// everything else varied within what the platform allows (sim/README.md lists each change and
// its reason). The server builds its full answers as always; this profile reshapes them on the
// way out. Every choice follows from the seed and the content (or the message's place in its
// stream), so a run with the same seed sends the same shapes.
class LeanProfile final
{
public:
    explicit LeanProfile(quint32 seed);

    // The REST answer to send for a request of that method and path (query removed).
    SimReply reshape(const QByteArray &method, const QString &path, const SimReply &full);

    // A feed message. `fromWalk`: a price move of the random walk, whose quotes may carry one
    // side only (moves set through the control endpoints always carry both).
    QByteArray feedMessage(const QJsonObject &message, bool fromWalk = false);

    // Compact JSON whose object members come in a shuffled (seeded) order.
    QByteArray encode(const QJsonValue &value) const;

    // The records, as the profile sends them. The salt names the record's place (ids are random
    // and would not repeat from run to run); symbols, candles and news events bring their own.
    QJsonObject account(const QJsonObject &full, const QString &salt) const;
    QJsonObject symbol(const QJsonObject &full) const;
    QJsonObject trade(const QJsonObject &full, const QString &salt) const;
    QJsonObject candle(const QJsonObject &full) const;
    QJsonObject newsEvent(const QJsonObject &full) const;
    QJsonObject drawing(const QJsonObject &full, const QString &salt) const;
    QJsonObject prices(const QJsonObject &full, const QString &salt, bool oneSided) const;

private:
    quint64 hash(const QString &salt) const;
    bool chance(const QString &salt, int oneIn) const { return hash(salt) % quint64(oneIn) == 0; }
    // A number as a JSON number or as its decimal text, as the salt decides; 0 is left out.
    void putNumber(QJsonObject &out, const QJsonObject &full, QLatin1String member,
                   const QString &salt, int decimals = -1) const;
    // One member no client knows, on most records.
    void addExtra(QJsonObject &out, const QString &salt) const;
    QJsonArray symbols(const QJsonArray &full, const QString &salt) const;
    QJsonObject news(const QJsonObject &full) const;
    SimReply drawingCreated(int status);

    quint32 m_seed;
    quint64 m_priceMessages = 0;
    quint64 m_drawingsCreated = 0;
};
