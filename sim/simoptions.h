#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// Command-line options of korvane-sim.
struct SimOptions
{
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 5001;
    bool allowPublic = false;
    QString dataDir = QStringLiteral("korvane-sim-data");
    quint32 seed = 1;
    QString publicUrl; // empty: the simulator's own address
    bool publicUrlGiven = false;
    QString tlsCert;
    QString tlsKey;
    bool control = false;
    QString demoEmail = QStringLiteral("demo@korvane.test");
    QString demoPassword = QStringLiteral("demo");
    int tokenTtlSeconds = 24 * 3600;
    double priceRate = 4; // price ticks per second
    int tradesIntervalMs = 1000;
    int leverage = 100;
    int notifyMin = 15;
    int pbkdf2Iterations = 100000;
    QString appcastVersion = QStringLiteral("1.0.2");
    bool quiet = false;             // no per-request lines
    int headerTimeoutMs = 10000;    // request headers must be complete by then
    int bodyTimeoutMs = -1;         // and the body this long after them; -1: the header time-out
    int idleTimeoutMs = 60000;      // a kept-alive connection without a request is closed then
    int maxConnectionsPerPeer = 64; // with --public only
    bool lean = false;              // answer with only what a client may rely on

    bool tls() const { return !tlsCert.isEmpty(); }
    QString ownUrl() const;

    // Parses the arguments after the program name; an error text when they are unusable.
    static SimOptions parse(const QStringList &args, QString *error);
    static QString usage();
};
