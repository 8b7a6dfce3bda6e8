#include "expertrig.h"

#include <QTest>

ExpertProcess::Limits ExpertRig::limits(int budgetMs)
{
    ExpertProcess::Limits l;
    l.budgetMs = budgetMs;
    return l;
}

ExpertRig::ExpertRig(const QString &source, const ExpertProcess::Limits &l, const QString &name,
                     int bars)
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

bool ExpertRig::start(int timeoutMs)
{
    process->start();
    (void)QTest::qWaitFor([this] { return loaded || failed; }, timeoutMs);
    return loaded;
}

void ExpertRig::tick(double bid, double ask)
{
    candles.last().close = bid;
    process->priceArrived(bid, ask > 0 ? ask : bid + 0.0002, candles.size() - 1);
}

bool ExpertRig::waitLine(const QString &text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !lines.filter(text).isEmpty(); }, timeoutMs);
}

bool ExpertRig::waitFinished(int timeoutMs)
{
    return QTest::qWaitFor([this] { return finished > 0; }, timeoutMs);
}
