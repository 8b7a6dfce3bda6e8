// Older candles merged into a long series, as a page of history arrives: the page read from
// its JSON, the bars older than the first kept, put before the series, and the indicator lines
// brought up to date for the next paint. Prints median and 95th percentile per step.

#include "chart/chartwidget.h"
#include "chart/movingaverage.h"
#include "market/historypager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 barMs = 60000;

QList<Candle> series(qint64 from, int count)
{
    QList<Candle> bars;
    bars.reserve(count);
    double price = 1.1;
    for (int i = 0; i < count; ++i) {
        const double next = price + ((i * 7919) % 11 - 5) * 0.00001;
        bars.append(Candle{from + i * barMs, price, std::max(price, next) + 0.00003,
                           std::min(price, next) - 0.00003, next, 10 + i % 90});
        price = next;
    }
    return bars;
}

QByteArray pageJson(const QList<Candle> &bars)
{
    return QJsonDocument(candlesJson(bars)).toJson(QJsonDocument::Compact);
}

struct Samples
{
    std::vector<double> ms;
    double at(double q) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(static_cast<std::size_t>(q * double(sorted.size() - 1)));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    constexpr int loaded = 100000;
    constexpr int page = 10000;
    constexpr int runs = 30;
    const qint64 first = 1798761600000;
    const QList<Candle> recent = series(first, loaded);
    // The page overlaps the series by a few bars, as an answer to "to" may.
    const QByteArray json = pageJson(series(first - page * barMs, page + 5));

    Samples parse, merge, indicators, total, whole;
    for (int run = 0; run < runs; ++run) {
        ChartWidget chart;
        chart.resize(1280, 720);
        chart.setBarMs(barMs);
        chart.setCandles(recent);
        chart.setMovingAverages({MovingAverage{0, 20, QColor(Qt::yellow)},
                                 MovingAverage{1, 50, QColor(Qt::cyan)},
                                 MovingAverage{1, 200, QColor(Qt::magenta)}});
        chart.setRsi(true, 14);
        chart.prepareIndicators();

        QElapsedTimer timer;
        timer.start();
        const QList<Candle> answer = parseCandles(QJsonDocument::fromJson(json).array());
        const qint64 parsed = timer.nsecsElapsed();
        const QList<Candle> older = HistoryPager::olderThan(answer, chart.candles().first().time);
        chart.prependCandles(older);
        const qint64 merged = timer.nsecsElapsed();
        chart.prepareIndicators();
        const qint64 done = timer.nsecsElapsed();
        if (older.size() != page || chart.candles().size() != loaded + page)
            return 1;
        parse.ms.push_back(parsed / 1e6);
        merge.ms.push_back((merged - parsed) / 1e6);
        indicators.ms.push_back((done - merged) / 1e6);
        total.ms.push_back((done - parsed) / 1e6);
        whole.ms.push_back(done / 1e6);
    }
    std::printf("%d older candles merged into %d (ms, %d runs)      median       p95\n", page,
                loaded, runs);
    std::printf("%-44s %9.3f %9.3f\n", "page read from JSON", parse.at(0.5), parse.at(0.95));
    std::printf("%-44s %9.3f %9.3f\n", "older bars kept and put first", merge.at(0.5),
                merge.at(0.95));
    std::printf("%-44s %9.3f %9.3f\n", "indicators brought up to date", indicators.at(0.5),
                indicators.at(0.95));
    std::printf("%-44s %9.3f %9.3f\n", "merge with indicators", total.at(0.5), total.at(0.95));
    std::printf("%-44s %9.3f %9.3f\n", "all of it, from the answer's text", whole.at(0.5),
                whole.at(0.95));
    std::printf("Target p95 < 20 ms for all of it: %s\n", whole.at(0.95) < 20 ? "met" : "NOT met");
    return 0;
}
