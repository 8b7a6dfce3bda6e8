#pragma once

#include "experts/testerreport.h"
#include "experts/testersettings.h"
#include "market/candle.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One input's values in an optimisation: from, from + step, ... up to and including to.
struct TesterInputRange
{
    QString name;
    double from = 0;
    double to = 0;
    double step = 1;
    bool operator==(const TesterInputRange &) const = default;

    // The values, at most maxValues of them; empty for a step not above 0 or to below from.
    QList<double> values(int maxValues = 100000) const;
};

// One combination's result.
struct TesterResultRow
{
    qint64 index = 0; // the combination's place in the whole grid, 0 first
    QList<TesterInput> inputs;
    TesterFigures figures;
    TesterVerdict verdict;
    QString error; // the run failed: the figures are empty
    bool operator==(const TesterResultRow &) const = default;
};

// Every combination of the ranges, each a test of its own, run on `workers` expert processes
// at once. The grid is ordered with the last range changing fastest; slice i of n takes the
// combinations whose index modulo n is i, so slices are even and merge back by index.
class TesterOptimiser final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterOptimiser)

public:
    // The most combinations one optimisation runs.
    static constexpr qint64 maxCombinations = 1000000;

    explicit TesterOptimiser(QObject *parent = nullptr);
    ~TesterOptimiser() override;

    // The number of combinations (0 when a range is empty, -1 above maxCombinations).
    static qint64 combinations(const QList<TesterInputRange> &ranges);
    // Combination index of the grid, as inputs in the order of the ranges.
    static QList<TesterInput> combination(const QList<TesterInputRange> &ranges, qint64 index);
    // Rows of slices in one list ordered by index; rows of the same index appear once.
    static QList<TesterResultRow> merge(const QList<QList<TesterResultRow>> &slices);

    // 0 (the default): one per processor core.
    void setWorkers(int workers);
    int workers() const;
    // base.inputs are kept for the inputs no range names.
    void start(const TesterSettings &base, const QList<TesterInputRange> &ranges,
               const QList<Candle> &bars, int slice = 0, int slices = 1);
    void stop();
    bool isRunning() const;

signals:
    void rowFinished(const TesterResultRow &row);
    void progress(qint64 done, qint64 total, qint64 msLeft);
    // rows ordered by index; partial when stopped. error: the optimisation could not start.
    void finished(const QList<TesterResultRow> &rows, bool partial, const QString &error);

private:
    void startNext();
    void onRunFinished(int worker, const TesterReport &report);

    struct Private;
    std::unique_ptr<Private> d;
};
