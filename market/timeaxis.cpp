/*
 * Picks the interval between the vertical lines of a time axis and decides which bars get a line
 * and what it says. chooseStep compares the pixel width of each candidate interval with a target.
 * marks then puts a line wherever two neighbouring bars fall into different buckets of that step,
 * ranks it by the largest calendar unit crossed, and hands out label room by rank. Times are
 * milliseconds since the epoch, and the calendar arithmetic applies no time zone.
 */
#include "market/timeaxis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 minuteMs = 60000;
constexpr qint64 hourMs = 3600000;
constexpr qint64 dayMs = 86400000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds toward zero, which would put the times just before and just after the
    // epoch into one bucket. Here -1 divided by 7 gives -1, not 0.
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

qint64 TimeAxis::Step::nominalMs() const
{
    switch (unit) {
    case Unit::Minute:
        return count * minuteMs;
    case Unit::Hour:
        return count * hourMs;
    case Unit::Day:
        return count * dayMs;
    case Unit::Week:
        return 7 * dayMs * count;
    case Unit::Month:
        // Months and years vary in length, so these averages serve only to estimate pixel widths;
        // bucket uses the real calendar for both.
        return count * qint64(2629746000); // 365.2425 days / 12
    case Unit::Year:
        return count * qint64(31556952000);
    }
    return minuteMs;
}

const std::array<TimeAxis::Step, 13> &TimeAxis::steps()
{
    // Sorted from finest to widest; chooseStep depends on this order for its tie rule and for its
    // fallback to the last entry.
    static const std::array<Step, 13> all{
        Step{Unit::Minute, 1},  Step{Unit::Minute, 5}, Step{Unit::Minute, 15},
        Step{Unit::Minute, 30}, Step{Unit::Hour, 1},   Step{Unit::Hour, 2},
        Step{Unit::Hour, 4},    Step{Unit::Hour, 6},   Step{Unit::Hour, 12},
        Step{Unit::Day, 1},     Step{Unit::Week, 1},   Step{Unit::Month, 1},
        Step{Unit::Year, 1}};
    return all;
}

TimeAxis::Step TimeAxis::chooseStep(qint64 barMs, double barSpacing)
{
    const double spacing = barSpacing > 0 ? barSpacing : 1.0;
    const double bar = barMs > 0 ? static_cast<double>(barMs) : 1.0;
    // Stays the result when every step is shorter than a bar.
    Step best = steps().back();
    double bestDistance = -1;
    for (const Step &step : steps()) {
        if (step.nominalMs() < barMs)
            continue; // finer than a bar: every bar would be a line
        // For hourly bars 10 pixels apart, a four-hour step spans 40 pixels and a day step 240.
        const double pixels = static_cast<double>(step.nominalMs()) / bar * spacing;
        // The logarithm compares ratios, so half the target and twice the target count as equally
        // far off.
        const double distance = std::abs(std::log(pixels / targetSpacing));
        // Finest first, so "not farther" prefers the wider step on a tie.
        if (bestDistance < 0 || distance <= bestDistance + 1e-12) {
            best = step;
            bestDistance = distance;
        }
    }
    return best;
}

TimeAxis::CivilDate TimeAxis::civil(qint64 time)
{
    // Rounding down keeps msOfDay between 0 and dayMs - 1 for times before 1970 too.
    const qint64 days = floorDiv(time, dayMs);
    const qint64 msOfDay = time - days * dayMs;
    // Days since 1970-01-01 to a civil date.
    const qint64 z = days + 719468;
    // The Gregorian calendar repeats every 400 years, which is 146097 days. The shift makes each
    // era start on 1 March, so a leap day falls at the end of its year and does not move the
    // months before it. The adjustment for negative z rounds the division down.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0. For 1970-01-01, doe is 135080, yoe 369 and doy 306, so
    // mp is 10, which becomes day 1 of month 1.
    const qint64 mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year: 369
    // + 1600 + 1 = 1970.
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
    date.minuteOfDay = static_cast<int>(msOfDay / minuteMs);
    return date;
}

QStringView TimeAxis::monthName(int month)
{
    static constexpr std::array<const char16_t *, 12> months{u"Jan", u"Feb", u"Mar", u"Apr",
                                                             u"May", u"Jun", u"Jul", u"Aug",
                                                             u"Sep", u"Oct", u"Nov", u"Dec"};
    // The view points at a string literal, so it stays valid after the return; a month outside 1
    // to 12 is clamped to the nearest name.
    return QStringView(months.at(static_cast<size_t>(std::clamp(month, 1, 12) - 1)));
}

qint64 TimeAxis::bucket(qint64 time, Step step)
{
    switch (step.unit) {
    case Unit::Minute:
    case Unit::Hour:
    case Unit::Day:
        // Each of these divides a day, so intervals counted from the epoch start at midnight.
        return floorDiv(time, step.nominalMs());
    case Unit::Week:
        // 1970-01-01 was a Thursday: day 4 is the first Monday.
        return floorDiv(floorDiv(time, dayMs) - 4, 7);
    case Unit::Month: {
        const CivilDate date = civil(time);
        // Numbers months without a break across years: December 2023 is 24287 and January 2024 is
        // 24288.
        return date.year * 12 + (date.month - 1);
    }
    case Unit::Year:
        return civil(time).year;
    }
    return 0;
}

void TimeAxis::marks(const QList<Candle> &candles, qsizetype first, qsizetype last, Step step,
                     qint64 barMs, double barSpacing, const LabelWidth &width, QList<Mark> &out)
{
    out.clear();
    first = std::max<qsizetype>(first, 0);
    // With no candles last becomes -1, so the check below returns with out already emptied.
    last = std::min<qsizetype>(last, candles.size() - 1);
    if (first > last)
        return;
    const Step month{Unit::Month, 1};
    // Runs from the newest bar to the oldest, so out holds the marks in descending bar order.
    for (qsizetype i = last; i >= first; --i) {
        const qint64 time = candles.at(i).time;
        // The oldest bar counts only when an interval starts with it exactly.
        const qint64 before = i > 0 ? candles.at(i - 1).time : time - 1;
        // Comparing neighbouring bars, not exact times, still finds an interval whose start has no
        // candle: after a gap, the first bar beyond it gets the line.
        if (bucket(time, step) == bucket(before, step))
            continue;
        Boundary boundary = Boundary::Step;
        // Tests the largest unit first, since a new year is also a new month and a new day. The
        // rank does not depend on the step, so an hourly step crossing into January still yields a
        // Year mark.
        if (civil(time).year != civil(before).year)
            boundary = Boundary::Year;
        else if (bucket(time, month) != bucket(before, month))
            boundary = Boundary::Month;
        else if (floorDiv(time, dayMs) != floorDiv(before, dayMs))
            boundary = Boundary::Day;
        out.append(Mark{i, boundary, label(time, boundary, barMs)});
    }
    // Room for the labels, the most telling first: a handful of lines, so each is checked
    // against every label kept before it.
    struct Placed
    {
        double centre;
        double half;
    };
    std::vector<qsizetype> order(static_cast<size_t>(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i)
        order[static_cast<size_t>(i)] = i;
    // Sorts positions rather than marks, leaving the order of out unchanged. The numeric order of
    // Boundary decides which label wins, and the stable sort lets the newer bar win among equals.
    std::stable_sort(order.begin(), order.end(), [&out](qsizetype a, qsizetype b) {
        return static_cast<int>(out.at(a).boundary) > static_cast<int>(out.at(b).boundary);
    });
    std::vector<Placed> placed;
    for (const qsizetype at : order) {
        Mark &mark = out[at];
        // Measured from bar 0, not from the visible edge; only distances between centres are
        // compared, so scrolling does not alter the outcome.
        const double centre = static_cast<double>(mark.index) * barSpacing;
        const double half = (width ? width(mark.label) : estimatedWidth(mark.label)) / 2;
        // Two labels fit when their centres are at least both half widths plus the gap apart:
        // halves of 20 and 30 need 50 plus labelGap.
        const bool free = std::all_of(placed.begin(), placed.end(), [&](const Placed &other) {
            return std::abs(other.centre - centre) >= other.half + half + labelGap;
        });
        // A label that does not fit is emptied, but its mark stays in out, and it takes no room
        // from later labels.
        if (free)
            placed.push_back({centre, half});
        else
            mark.label.clear();
    }
}

QString TimeAxis::label(qint64 time, Boundary boundary, qint64 barMs)
{
    const CivilDate date = civil(time);
    switch (boundary) {
    case Boundary::Year:
    case Boundary::Month:
        return monthName(date.month) + u' ' + QString::number(date.year);
    case Boundary::Day:
        return twoDigits(date.day) + u' ' + monthName(date.month);
    case Boundary::Step:
        break;
    }
    // With bars of a day or longer the time of day tells nothing about the bar, so the full date
    // is shown instead.
    if (barMs >= dayMs)
        return twoDigits(date.day) + u' ' + monthName(date.month) + u' ' +
               QString::number(date.year);
    // Minute 570 of the day reads 09:30.
    return twoDigits(date.minuteOfDay / 60) + u':' + twoDigits(date.minuteOfDay % 60);
}
