#pragma once

#include "market/candle.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

// Where the time axis puts its grid lines and what it writes under them. The interval between
// lines is a calendar one (5 minutes, 4 hours, a day, a month...) chosen so that lines stand
// about 90 pixels apart, and a line marks the first bar of each such interval. So the axis reads
// the same whatever the timeframe, never steps by odd amounts such as 22 hours, and a line that
// opens a new day or month says so with the date.
class TimeAxis final
{
public:
    enum class Unit
    {
        Minute,
        Hour,
        Day,
        Week, // weeks start on Monday 00:00 UTC
        Month,
        Year
    };
    struct Step
    {
        Unit unit = Unit::Minute;
        int count = 1;

        // The step's length; months and years by their mean length, only to choose among steps.
        qint64 nominalMs() const;
        bool operator==(const Step &) const = default;
    };
    // What a grid line opens, which decides its label.
    enum class Boundary
    {
        Step,  // only an interval of the step: the short form ("14:00")
        Day,   // a new day: "04 Jan"
        Month, // a new month: "Jan 2027"
        Year,  // a new year, written as its month
    };
    struct Mark
    {
        qsizetype index = 0;
        Boundary boundary = Boundary::Step;
        QString label; // empty when left out to make room for another
    };
    // The width of a label in pixels as the axis writes it.
    using LabelWidth = std::function<double(const QString &)>;

    static constexpr double targetSpacing = 90.0;
    // Pixels kept free between two labels.
    static constexpr double labelGap = 4.0;
    // A width for labels when no font is at hand: six pixels a character.
    static double estimatedWidth(const QString &label) { return 6.0 * label.size(); }

    // The steps on offer, finest first.
    static const std::array<Step, 13> &steps();
    // The step whose lines stand closest to targetSpacing pixels apart, as a ratio (45 and 180
    // pixels are equally far), the wider one on a tie. Never finer than one bar.
    static Step chooseStep(qint64 barMs, double barSpacing);
    // A number that is the same for two times exactly when they lie in the same interval.
    static qint64 bucket(qint64 time, Step step);
    // The grid lines among the bars first .. last (indexes into candles), newest first: each
    // bar that starts a new interval of the step. The bar before first, when there is one,
    // decides whether first does; the oldest bar of the series counts when it starts an interval
    // exactly. Where two labels would overlap, a new year wins over a new month, a month over a
    // day and a day over the rest, then the newer one; the other keeps its line without a label.
    static void marks(const QList<Candle> &candles, qsizetype first, qsizetype last, Step step,
                      qint64 barMs, double barSpacing, const LabelWidth &width, QList<Mark> &out);
    // The label of a grid line at a bar of this time.
    static QString label(qint64 time, Boundary boundary, qint64 barMs);

    struct CivilDate
    {
        qint64 year = 1970;
        int month = 1; // 1 .. 12
        int day = 1;
        int minuteOfDay = 0;
    };
    // A time in ms since the epoch as a UTC calendar date (proleptic Gregorian).
    static CivilDate civil(qint64 time);
    // "Jan" .. "Dec".
    static QStringView monthName(int month);
};
