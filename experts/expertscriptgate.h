#pragma once

#include <QObject>
#include <QString>

class ExpertHost;

// The native side of the script's `__host`. Scripts never see this object itself: the engine
// hands it once to the code that builds the frozen `__host` facade, whose functions keep it in
// a closure. So nothing of QObject (deleteLater, objectName, destroyed, children) is reachable
// from a script, and a facade function called with any `this` still reaches only its method.
//
// Integer arguments arrive as script numbers (doubles) and are converted here in 64 bits.
class ExpertScriptGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertScriptGate)

public:
    ExpertScriptGate(ExpertHost *host, QObject *parent);
    ~ExpertScriptGate() override;

    // A script number as an integer: fractions cut toward zero, NaN 0 (as the script's own
    // truncation gives), and infinities or values beyond 64 bits -1, which every caller treats
    // as out of range.
    static qint64 integer(double value);

    Q_INVOKABLE double bid() const;
    Q_INVOKABLE double ask() const;
    Q_INVOKABLE int bars() const;
    Q_INVOKABLE double close(double shift) const;
    Q_INVOKABLE double open(double shift) const;
    Q_INVOKABLE double high(double shift) const;
    Q_INVOKABLE double low(double shift) const;
    Q_INVOKABLE double ma(double period, double method, double shift) const;
    Q_INVOKABLE double rsi(double period, double shift) const;
    Q_INVOKABLE void buy(double lots, double sl, double tp) const;
    Q_INVOKABLE void sell(double lots, double sl, double tp) const;
    Q_INVOKABLE void closeAll() const;
    Q_INVOKABLE int positionsCount() const;
    Q_INVOKABLE double balance() const;
    Q_INVOKABLE double equity() const;
    Q_INVOKABLE void print(const QString &message) const;
    Q_INVOKABLE void comment(const QString &message) const;
    Q_INVOKABLE void alert(const QString &message) const;
    Q_INVOKABLE QString symbol() const;
    Q_INVOKABLE int digits() const;
    Q_INVOKABLE double point() const;
    Q_INVOKABLE void setTimer(double seconds) const;
    Q_INVOKABLE void killTimer() const;

private:
    ExpertHost *m_host;
};
