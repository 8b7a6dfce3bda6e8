#include "hourlycandles.h"

#include <QDateTime>

QList<Candle> hourlyCandles(int n)
{
    QList<Candle> list;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 bar = 3600000;
    const qint64 start = now - now % bar - (n - 1) * bar;
    for (int i = 0; i < n; ++i)
        list.append(Candle{start + i * bar, 1.1, 1.1, 1.1, 1.1 + i * 1e-4, 1});
    return list;
}
