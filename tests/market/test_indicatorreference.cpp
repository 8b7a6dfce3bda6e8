// The chart's indicators against values an independent implementation computed over the same
// candles (data/README.md says how they were made), and the incremental caches against a whole
// computation.

#include "market/indicatorcache.h"
#include "market/indicators.h"
#include "market/studies.h"
#include "market/studycache.h"

#include <QFile>
#include <QHash>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

using Lines = QList<double>;

QList<QStringList> readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<QStringList> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            rows.append(line.split(u','));
    }
    return rows;
}

const QList<Candle> &fixture()
{
    static const QList<Candle> candles = [] {
        QList<Candle> out;
        const QList<QStringList> rows = readCsv(QFINDTESTDATA("data/candles.csv"));
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QStringList &r = rows.at(i);
            out.append(Candle{r.at(0).toLongLong(), r.at(1).toDouble(), r.at(2).toDouble(),
                              r.at(3).toDouble(), r.at(4).toDouble(), r.at(5).toInt()});
        }
        return out;
    }();
    return candles;
}

// The reference lines by column name; NaN where the reference has no value.
const QHash<QString, Lines> &reference()
{
    static const QHash<QString, Lines> columns = [] {
        QHash<QString, Lines> out;
        const QList<QStringList> rows = readCsv(QFINDTESTDATA("data/indicator_reference.csv"));
        if (rows.isEmpty())
            return out;
        const QStringList &header = rows.first();
        for (qsizetype c = 1; c < header.size(); ++c) {
            Lines line;
            for (qsizetype i = 1; i < rows.size(); ++i) {
                const QString cell = rows.at(i).value(c);
                line.append(cell.isEmpty() ? std::nan("") : cell.toDouble());
            }
            out.insert(header.at(c), line);
        }
        return out;
    }();
    return columns;
}

using Compute = std::function<Lines(const QList<Candle> &)>;

} // namespace

Q_DECLARE_METATYPE(Compute)

class IndicatorReferenceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesTheReference_data();
    void matchesTheReference();
    void ticksGiveTheWholeComputation();
};

void IndicatorReferenceTest::initTestCase()
{
    QCOMPARE(fixture().size(), 600);
    QCOMPARE(reference().value(QStringLiteral("atr14")).size(), 600);
}

void IndicatorReferenceTest::matchesTheReference_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<Compute>("compute");
    const auto ma = [](int type, int period, AppliedPrice price) {
        return Compute([=](const QList<Candle> &c) { return computeMa(c, type, period, price); });
    };
    QTest::newRow("SMA(20) close") << "sma20_close" << ma(0, 20, AppliedPrice::Close);
    QTest::newRow("EMA(20) close") << "ema20_close" << ma(1, 20, AppliedPrice::Close);
    QTest::newRow("SMA(10) open") << "sma10_open" << ma(0, 10, AppliedPrice::Open);
    QTest::newRow("EMA(7) high") << "ema7_high" << ma(1, 7, AppliedPrice::High);
    QTest::newRow("SMA(3) low") << "sma3_low" << ma(0, 3, AppliedPrice::Low);
    QTest::newRow("SMA(5) median") << "sma5_median" << ma(0, 5, AppliedPrice::Median);
    QTest::newRow("EMA(10) typical") << "ema10_typical" << ma(1, 10, AppliedPrice::Typical);
    QTest::newRow("RSI(14)") << "rsi14"
                             << Compute([](const QList<Candle> &c) { return computeRsi(c, 14); });

    const auto bands = [](Lines Studies::Bands::*line) {
        return Compute([line](const QList<Candle> &c) {
            Studies::Bands out;
            Studies::computeBands(c, {20, 2.0}, 0, out);
            return out.*line;
        });
    };
    QTest::newRow("Bollinger middle") << "bb20_middle" << bands(&Studies::Bands::middle);
    QTest::newRow("Bollinger upper") << "bb20_upper" << bands(&Studies::Bands::upper);
    QTest::newRow("Bollinger lower") << "bb20_lower" << bands(&Studies::Bands::lower);

    const auto macd = [](Lines Studies::Macd::*line) {
        return Compute([line](const QList<Candle> &c) {
            Studies::Macd out;
            Studies::computeMacd(c, {12, 26, 9}, 0, out);
            return out.*line;
        });
    };
    QTest::newRow("MACD") << "macd_main" << macd(&Studies::Macd::macd);
    QTest::newRow("MACD signal") << "macd_signal" << macd(&Studies::Macd::signal);
    QTest::newRow("MACD histogram") << "macd_histogram" << macd(&Studies::Macd::histogram);

    const auto stochastic = [](Studies::StochasticParams params, Lines Studies::Stochastic::*line) {
        return Compute([=](const QList<Candle> &c) {
            Studies::Stochastic out;
            Studies::computeStochastic(c, params, 0, out);
            return out.*line;
        });
    };
    QTest::newRow("Stochastic(5,3,1) %K")
        << "stoch5_3_1_k" << stochastic({5, 3, 1}, &Studies::Stochastic::k);
    QTest::newRow("Stochastic(5,3,1) %D")
        << "stoch5_3_1_d" << stochastic({5, 3, 1}, &Studies::Stochastic::d);
    QTest::newRow("Stochastic(14,3,3) %K")
        << "stoch14_3_3_k" << stochastic({14, 3, 3}, &Studies::Stochastic::k);
    QTest::newRow("Stochastic(14,3,3) %D")
        << "stoch14_3_3_d" << stochastic({14, 3, 3}, &Studies::Stochastic::d);

    QTest::newRow("ATR(14)") << "atr14" << Compute([](const QList<Candle> &c) {
        Studies::Atr out;
        Studies::computeAtr(c, {14}, 0, out);
        return out.atr;
    });
}

void IndicatorReferenceTest::matchesTheReference()
{
    QFETCH(QString, column);
    QFETCH(Compute, compute);
    const Lines expected = reference().value(column);
    QCOMPARE(expected.size(), fixture().size());
    const Lines actual = compute(fixture());
    QCOMPARE(actual.size(), expected.size());
    int compared = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const double want = expected.at(i);
        const double got = actual.at(i);
        // Both start at the same bar: a line that starts early or late is wrong there.
        QVERIFY2(std::isnan(want) == std::isnan(got),
                 qPrintable(QStringLiteral("bar %1: %2 against %3").arg(i).arg(got).arg(want)));
        if (std::isnan(want))
            continue;
        ++compared;
        // Relative, but no finer than to a thousandth: a MACD crossing zero is the difference of
        // two averages near 1.08, which carries their rounding of some 1e-16 however small it is.
        QVERIFY2(std::abs(got - want) <= 1e-9 * std::max(std::abs(want), 1e-3),
                 qPrintable(QStringLiteral("bar %1: %2 against %3")
                                .arg(i)
                                .arg(got, 0, 'g', 17)
                                .arg(want, 0, 'g', 17)));
    }
    QVERIFY(compared > 500);
}

void IndicatorReferenceTest::ticksGiveTheWholeComputation()
{
    // The fixture played as a live chart: each bar opens at its open and moves through its low,
    // high and close before the next one starts, the caches brought up to date on every price.
    const QList<Candle> &all = fixture();
    QList<Candle> live;
    StudyCache studies;
    IndicatorCache indicators;
    const Studies::BandsParams bandsParams{20, 2.0};
    const Studies::MacdParams macdParams{12, 26, 9};
    const Studies::StochasticParams stochasticParams{14, 3, 3};
    const Studies::AtrParams atrParams{14};
    for (qsizetype i = 0; i < 200; ++i) {
        const Candle &bar = all.at(i);
        live.append(Candle{bar.time, bar.open, bar.open, bar.open, bar.open, 1});
        studies.invalidateFrom(live.size() - 1);
        indicators.invalidateFrom(live.size() - 1);
        for (const double price : {bar.low, bar.high, bar.close}) {
            Candle &forming = live.last();
            forming.high = std::max(forming.high, price);
            forming.low = std::min(forming.low, price);
            forming.close = price;
            studies.invalidateFrom(live.size() - 1);
            indicators.invalidateFrom(live.size() - 1);
            studies.bands(live, bandsParams);
            studies.macd(live, macdParams);
            studies.stochastic(live, stochasticParams);
            studies.atr(live, atrParams);
            indicators.ma(live, 1, 10, AppliedPrice::Typical);
        }
    }
    const QList<Candle> whole = all.mid(0, 200);
    const auto same = [](const Lines &a, const Lines &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!(a.at(i) == b.at(i) || (std::isnan(a.at(i)) && std::isnan(b.at(i)))))
                return false;
        }
        return true;
    };
    Studies::Bands bands;
    Studies::computeBands(whole, bandsParams, 0, bands);
    QVERIFY(same(studies.bands(live, bandsParams).upper, bands.upper));
    Studies::Macd macd;
    Studies::computeMacd(whole, macdParams, 0, macd);
    QVERIFY(same(studies.macd(live, macdParams).signal, macd.signal));
    QVERIFY(same(studies.macd(live, macdParams).histogram, macd.histogram));
    Studies::Stochastic stochastic;
    Studies::computeStochastic(whole, stochasticParams, 0, stochastic);
    QVERIFY(same(studies.stochastic(live, stochasticParams).d, stochastic.d));
    Studies::Atr atr;
    Studies::computeAtr(whole, atrParams, 0, atr);
    QVERIFY(same(studies.atr(live, atrParams).atr, atr.atr));
    QVERIFY(same(indicators.ma(live, 1, 10, AppliedPrice::Typical),
                 computeMa(whole, 1, 10, AppliedPrice::Typical)));

    // The pane scale follows the forming bar's new extreme.
    const StudyCache::Extent before = studies.atrExtent(150, 199);
    live.last().high += 0.05;
    studies.invalidateFrom(live.size() - 1);
    studies.atr(live, atrParams);
    QVERIFY(studies.atrExtent(150, 199).high > before.high);
}

QTEST_APPLESS_MAIN(IndicatorReferenceTest)
#include "test_indicatorreference.moc"
