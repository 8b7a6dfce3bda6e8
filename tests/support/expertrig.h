#pragma once

#include "experts/expertprocess.h"
#include "expertscripts.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

// One expert in its process over a fixed series of 40 bars (or `bars`), with everything it
// says kept in plain lists.
class ExpertRig
{
public:
    // The default limits with the given handler budget.
    static ExpertProcess::Limits limits(int budgetMs = 1000);

    // source: the script; a null string leaves the file unwritten (a missing script).
    explicit ExpertRig(const QString &source, const ExpertProcess::Limits &l = limits(),
                       const QString &name = QStringLiteral("Probe.js"), int bars = 40);
    Q_DISABLE_COPY_MOVE(ExpertRig)

    // Starts it and waits for the load's outcome; true when it loaded.
    bool start(int timeoutMs = 30000);
    // A price folded into the forming bar, as a chart would.
    void tick(double bid, double ask = 0);
    // Waits until a line containing text has come.
    bool waitLine(const QString &text, int timeoutMs = 20000);
    bool waitFinished(int timeoutMs = 20000);

    ExpertScripts scripts;
    QList<Candle> candles;
    std::unique_ptr<ExpertProcess> process;
    bool loaded = false;
    bool failed = false;
    QString error;
    QStringList lines;
    QStringList comments;
    QList<QJsonObject> orders;
    QList<QList<TradeRecord>> closes;
    int stopped = 0;
    int finished = 0;
};
