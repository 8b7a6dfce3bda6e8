#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

// Plain records the simulator keeps in memory and in its database.

struct SimSymbol
{
    QString name;
    QString description;
    int digits = 5;
    double contractSize = 100000;
    double commission = 0; // per lot, charged when a position opens
    double swapLong = 0;
    double swapShort = 0;
    int sortOrder = 0;
    double startPrice = 1;  // mid price at start-up
    double spread = 0.0001; // ask - bid
    double volatility = 0;  // relative move per square root of a second
    QString quoteCurrency = QStringLiteral("USD");
    double dailyOpen = 0;
};

struct SimPrice
{
    double bid = 0;
    double ask = 0;
    double mid() const { return (bid + ask) / 2; }
};

struct SimAccount
{
    QString id;
    QString userId;
    QString type; // "WALLET", "CHALLENGE", "FUNDED", "DEMO"
    bool isWallet = false;
    bool isFunded = false;
    QString planName;
    int planSteps = 1;
    int phase = 1;
    double balance = 0;
    double initialBalance = 0;
    double dayStartBalance = 0;
    QString dayKey; // UTC date the day start balance belongs to
    QString status; // "ACTIVE", "PASSED", "FAILED"
    int leverage = 100;
    double profitTargetPct = 0; // 0: no target
    double dailyLossPct = 0;    // 0: no daily limit
    double maxLossPct = 0;      // 0: no total limit
    qint64 createdAt = 0;
};

struct SimTrade
{
    QString id;
    QString accountId;
    QString symbol;
    QString type;      // "BUY", "SELL"
    QString orderKind; // "MARKET", "BUY_LIMIT", ...
    QString status;    // "OPEN", "PENDING", "CLOSED", "CANCELLED"
    double lotSize = 0;
    double entryPrice = 0;
    double pendingPrice = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double commission = 0; // negative: a cost
    double swap = 0;
    double pnl = 0; // net of commission and swap
    double margin = 0;
    double exitPrice = 0;
    QString closeReason;
    QString comment;
    qint64 createdAt = 0;
    qint64 closedAt = 0;
    qint64 updatedAt = 0;

    bool isBuy() const { return type == QLatin1String("BUY"); }
};

// One HTTP answer of the simulator.
struct SimReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

struct SimDrawing
{
    QString id;
    QString userId;
    QString accountId;
    QString symbol;
    QString toolType;
    QJsonObject record; // the stored JSON form without "id"
    qint64 createdAt = 0;
};

// Milliseconds since the epoch as ISO 8601 UTC with milliseconds ("2026-01-02T03:04:05.000Z").
QString isoTime(qint64 ms);
// A fresh random hexadecimal id (cryptographic source), 24 characters.
QString newId();
// A price rounded to the symbol's decimals.
double roundTo(double value, int digits);
// A client's number: a finite JSON number or a numeric string; false for anything else.
bool readClientNumber(const QJsonValue &value, double *out);
