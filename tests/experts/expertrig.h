#pragma once

#include "experts/expertprocess.h"
#include "expertscripts.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTest>

#include <memory>

// One expert in its process over a fixed series, with everything it says kept in plain lists.
class ExpertRig
{
public:
    static ExpertProcess::Limits limits(int budgetMs = 1000)
    {
        ExpertProcess::Limits l;
        l.budgetMs = budgetMs;
        return l;
    }

    explicit ExpertRig(const QString &source, const ExpertProcess::Limits &l = limits(),
                       const QString &name = QStringLiteral("Probe.js"), int bars = 40)
    {
        for (int i = 0; i < bars; ++i)
            candles.append(Candle{1000 + i * 60000, 1.0 + i, 1.5 + i, 0.5 + i, 1.0 + i, 1});
        const QString path = source.isNull() ? scripts.path(name) : scripts.write(name, source);
        process = std::make_unique<ExpertProcess>(path, l);
        ExpertProcess *p = process.get();
        p->setSymbol(QStringLiteral("EURUSD"), 5);
        p->setSeries(&candles);
        QObject::connect(p, &ExpertProcess::loaded, p, [this] { loaded = true; });
        QObject::connect(p, &ExpertProcess::loadFailed, p, [this](const QString &e) {
            failed = true;
            error = e;
        });
        QObject::connect(p, &ExpertProcess::log, p,
                         [this](const QString &line) { lines.append(line); });
        QObject::connect(p, &ExpertProcess::commentChanged, p,
                         [this](const QString &text) { comments.append(text); });
        QObject::connect(p, &ExpertProcess::orderRequested, p,
                         [this](const QJsonObject &body) { orders.append(body); });
        QObject::connect(p, &ExpertProcess::closeRequested, p,
                         [this](const QList<TradeRecord> &positions) { closes.append(positions); });
        QObject::connect(p, &ExpertProcess::stopped, p, [this] { ++stopped; });
        QObject::connect(p, &ExpertProcess::finished, p, [this] { ++finished; });
    }

    // Starts it and waits for the load's outcome; true when it loaded.
    bool start(int timeoutMs = 30000)
    {
        process->start();
        (void)QTest::qWaitFor([this] { return loaded || failed; }, timeoutMs);
        return loaded;
    }

    // A price folded into the forming bar, as a chart would.
    void tick(double bid, double ask = 0)
    {
        candles.last().close = bid;
        process->priceArrived(bid, ask > 0 ? ask : bid + 0.0002, candles.size() - 1);
    }

    // Waits until a line containing text has come.
    bool waitLine(const QString &text, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return !lines.filter(text).isEmpty(); }, timeoutMs);
    }

    bool waitFinished(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return finished > 0; }, timeoutMs);
    }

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
