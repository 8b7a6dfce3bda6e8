#include "market/timeaxis.h"

#include <QDateTime>
#include <QTest>

namespace {

constexpr qint64 minute = 60000;
constexpr qint64 hour = 3600000;
constexpr qint64 day = 86400000;

qint64 utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// Bars of barMs from start; with weekends, none from Saturday 00:00 to Monday 00:00 UTC.
QList<Candle> series(qint64 start, qint64 barMs, int count, bool weekends = true)
{
    QList<Candle> candles;
    for (qint64 t = start; candles.size() < count; t += barMs) {
        const int weekday = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).date().dayOfWeek();
        if (!weekends && weekday >= 6)
            continue;
        candles.append(Candle{t, 1, 1, 1, 1, 1});
    }
    return candles;
}

// The labels the axis writes, oldest first.
QStringList labels(const QList<Candle> &candles, qint64 barMs, double spacing)
{
    QList<TimeAxis::Mark> marks;
    TimeAxis::marks(candles, 0, candles.size() - 1, TimeAxis::chooseStep(barMs, spacing), barMs,
                    spacing, TimeAxis::estimatedWidth, marks);
    QStringList out;
    for (const TimeAxis::Mark &mark : marks) {
        if (!mark.label.isEmpty())
            out.prepend(mark.label);
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(TimeAxis::Step)

class TimeAxisTest : public QObject
{
    Q_OBJECT

private slots:
    void chooseStep_data();
    void chooseStep();
    void labels_data();
    void labels();
    void crowdedLabelsAreLeftOut();
    void aPartOfTheRangeGivesTheSameLines();
};

void TimeAxisTest::chooseStep_data()
{
    QTest::addColumn<qint64>("barMs");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<TimeAxis::Step>("step");
    using U = TimeAxis::Unit;
    const auto add = [](const char *name, qint64 barMs, double spacing, U unit, int count) {
        QTest::newRow(name) << barMs << spacing << TimeAxis::Step{unit, count};
    };
    add("M1 at 1 px: 2 h (120 px beats 60 px)", minute, 1, U::Hour, 2);
    add("M1 at 7 px: 15 min", minute, 7, U::Minute, 15);
    add("M1 at 40 px: 5 min (200 px beats 40 px)", minute, 40, U::Minute, 5);
    add("M5 at 7 px: 1 h", 5 * minute, 7, U::Hour, 1);
    add("M15 at 7 px: 4 h", 15 * minute, 7, U::Hour, 4);
    add("H1 at 1 px: a week", hour, 1, U::Week, 1);
    add("H1 at 7 px: 12 h", hour, 7, U::Hour, 12);
    add("H1 at 40 px: 2 h", hour, 40, U::Hour, 2);
    add("H4 at 7 px: a day", 4 * hour, 7, U::Day, 1);
    add("H4 at 20 px: a day", 4 * hour, 20, U::Day, 1);
    add("D1 at 1 px: a month", day, 1, U::Month, 1);
    add("D1 at 7 px: a week", day, 7, U::Week, 1);
    add("W1 at 7 px: a month", 7 * day, 7, U::Month, 1);
    add("MN at 7 px: a year", 30 * day, 7, U::Year, 1);
    add("MN at 40 px: a month", 30 * day, 40, U::Month, 1);
    // Never finer than a bar, whatever the spacing.
    add("D1 at 40 px: a day", day, 40, U::Day, 1);
    add("MN at 1 px: a year", 30 * day, 1, U::Year, 1);
    add("an unknown 2 h timeframe at 7 px: a day", 2 * hour, 7, U::Day, 1);
}

void TimeAxisTest::chooseStep()
{
    QFETCH(qint64, barMs);
    QFETCH(double, spacing);
    QFETCH(TimeAxis::Step, step);
    const TimeAxis::Step chosen = TimeAxis::chooseStep(barMs, spacing);
    QCOMPARE(static_cast<int>(chosen.unit), static_cast<int>(step.unit));
    QCOMPARE(chosen.count, step.count);
}

void TimeAxisTest::labels_data()
{
    QTest::addColumn<QList<Candle>>("candles");
    QTest::addColumn<qint64>("barMs");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QStringList>("expected");

    // The fault this replaces: every label of an H4 chart read "16:00". Now one line a day,
    // each with its date, the first of the month with the month.
    QTest::newRow("H4: the days") << series(utc("2026-12-30T00:00:00Z"), 4 * hour, 24) << 4 * hour
                                  << 10.0 << QStringList{"30 Dec", "31 Dec", "Jan 2027", "02 Jan"};
    QTest::newRow("M15: every 4 h, midnight with its date")
        << series(utc("2027-01-04T16:00:00Z"), 15 * minute, 64) << 15 * minute << 7.0
        << QStringList{"16:00", "20:00", "05 Jan", "04:00"};
    // Series without weekends: the week's line sits on Monday, and the 12 h lines go on across
    // the gap.
    QTest::newRow("H1 at 1 px over weekends: the weeks")
        << series(utc("2027-01-04T03:00:00Z"), hour, 24 * 5 * 3, false) << hour << 1.0
        << QStringList{"11 Jan", "18 Jan", "25 Jan"};
    QTest::newRow("H1 at 7 px: 12 h, the gap")
        << series(utc("2027-01-08T12:00:00Z"), hour, 40, false) << hour << 7.0
        << QStringList{"12:00", "11 Jan", "12:00", "12 Jan"};
    QTest::newRow("D1 weeks: Monday the first is the month")
        << series(utc("2027-01-18T00:00:00Z"), day, 28) << day << 7.0
        << QStringList{"18 Jan", "25 Jan", "Feb 2027", "08 Feb"};
    QTest::newRow("D1 months over the new year")
        << series(utc("2026-10-15T00:00:00Z"), day, 140) << day << 2.0
        << QStringList{"Nov 2026", "Dec 2026", "Jan 2027", "Feb 2027", "Mar 2027"};
    QTest::newRow("MN 30-day blocks: the years")
        << series(utc("2024-01-15T00:00:00Z"), 30 * day, 40) << 30 * day << 7.0
        << QStringList{"Jan 2025", "Jan 2026", "Jan 2027"};
    // UTC has no daylight saving: the night the clocks change in Europe reads as any other.
    QTest::newRow("H1 over a daylight-saving night")
        << series(utc("2027-03-27T20:00:00Z"), hour, 16) << hour << 20.0
        << QStringList{"20:00", "28 Mar", "04:00", "08:00"};
}

void TimeAxisTest::labels()
{
    QFETCH(QList<Candle>, candles);
    QFETCH(qint64, barMs);
    QFETCH(double, spacing);
    QFETCH(QStringList, expected);
    QCOMPARE(::labels(candles, barMs, spacing), expected);
}

void TimeAxisTest::crowdedLabelsAreLeftOut()
{
    // D1 zoomed out: a month is 30 px, less than "Jan 2027" needs. Every month keeps its line;
    // labels never overlap, and each new year is written rather than the months around it.
    const QList<Candle> candles = series(utc("2024-06-01T00:00:00Z"), day, 1000);
    QList<TimeAxis::Mark> marks;
    const double spacing = 1.0;
    TimeAxis::marks(candles, 0, candles.size() - 1, TimeAxis::chooseStep(day, spacing), day,
                    spacing, TimeAxis::estimatedWidth, marks);
    QCOMPARE(marks.size(), 33);
    QList<TimeAxis::Mark> written;
    for (const TimeAxis::Mark &mark : marks) {
        if (!mark.label.isEmpty())
            written.append(mark);
    }
    QVERIFY(written.size() < marks.size());
    QVERIFY(written.size() >= marks.size() / 2 - 1);
    for (qsizetype i = 1; i < written.size(); ++i) {
        const double apart = static_cast<double>(written.at(i - 1).index - written.at(i).index);
        QVERIFY(apart * spacing >= (TimeAxis::estimatedWidth(written.at(i - 1).label) +
                                    TimeAxis::estimatedWidth(written.at(i).label)) /
                                           2 +
                                       TimeAxis::labelGap);
    }
    for (const char *year : {"Jan 2025", "Jan 2026", "Jan 2027"}) {
        QVERIFY2(
            std::any_of(written.begin(), written.end(),
                        [&](const TimeAxis::Mark &m) { return m.label == QLatin1String(year); }),
            year);
    }
}

void TimeAxisTest::aPartOfTheRangeGivesTheSameLines()
{
    // The bar before the range decides whether its first bar opens an interval.
    const QList<Candle> candles = series(utc("2027-01-04T22:00:00Z"), hour, 10);
    QList<TimeAxis::Mark> marks;
    const TimeAxis::Step step{TimeAxis::Unit::Day, 1};
    TimeAxis::marks(candles, 2, 9, step, hour, 7, TimeAxis::estimatedWidth, marks);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().index, 2);
    QCOMPARE(marks.first().label, QStringLiteral("05 Jan"));
    TimeAxis::marks(candles, 3, 9, step, hour, 7, TimeAxis::estimatedWidth, marks);
    QVERIFY(marks.isEmpty());
}

QTEST_APPLESS_MAIN(TimeAxisTest)
#include "test_timeaxis.moc"
