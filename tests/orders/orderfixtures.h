#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>

// A server on 127.0.0.1 that reads each HTTP request whole and then closes the connection
// without answering: the order request went out and the answer never came.
class DroppingServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DroppingServer)

public:
    explicit DroppingServer(QObject *parent = nullptr);

    bool listen();
    QString baseUrl() const;
    // Bodies of the requests received, in arrival order.
    const QList<QByteArray> &bodies() const { return m_bodies; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_bodies;
};

// Symbol records as the main window hands them over: EURUSD (5 digits, 100000 units per lot),
// XAUUSD (2 digits, 100 units), BTCUSD (neither digits nor contract size).
QList<QJsonObject> sampleSymbols();

// Compares two JSON objects member by member, naming the first member that is missing, extra
// or different. Empty when they agree.
QString bodyDifference(const QJsonObject &actual, const QJsonObject &expected);
