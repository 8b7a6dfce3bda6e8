/*
 * Runs grids of expert inputs through TesterOptimiser and checks that the way the work is split
 * does not change the result. One grid of nine combinations is run whole with two workers, in
 * slices with one worker, and through the command line program, and the merged rows are compared
 * as bytes with those of the whole run. This relies on rows carrying their index in the grid, and
 * on the same expert, settings and bars being used for the runs compared. The remaining tests
 * cover the order of the grid, its limits and the messages for requests that cannot be run.
 */
#include "tester/testerjson.h"
#include "tester/testeroptimiser.h"

#include "expertscripts.h"
#include "testenv.h"
#include "testerbars.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// Grids of inputs: their order, slices and merge, on several processes, and through the
// command line as a cluster would run them.
class TestTesterOptimiser : public QObject
{
    Q_OBJECT

private:
    TestEnv m_env;
    ExpertScripts m_scripts;

    static QString example()
    {
        QFile file(QStringLiteral(":/examples/MA_Cross.js"));
        // If the resource cannot be opened, an empty text is returned rather than a failure.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TesterSettings settings()
    {
        TesterSettings s;
        s.expertPath = m_scripts.write(QStringLiteral("MA_Cross.js"), example());
        s.symbol = QStringLiteral("EURUSD");
        s.timeframe = QStringLiteral("15m");
        s.rules = TesterRules{3, 2, 4, 0};
        return s;
    }

    static QList<TesterInputRange> grid()
    {
        // A range is name, start, end, step, with the end included: fast takes 4, 8, 12 and slow
        // takes 20, 25, 30, which makes 3 * 3 = 9 combinations.
        return {{QStringLiteral("fast"), 4, 12, 4}, {QStringLiteral("slow"), 20, 30, 5}};
    }

    struct Outcome
    {
        QList<TesterResultRow> rows;
        bool partial = false;
        QString error;
    };

    static Outcome optimise(const TesterSettings &s, const QList<TesterInputRange> &ranges,
                            int slice = 0, int slices = 1, int workers = 2)
    {
        TesterOptimiser optimiser;
        optimiser.setWorkers(workers);
        Outcome out;
        bool done = false;
        QObject::connect(
            &optimiser, &TesterOptimiser::finished, &optimiser,
            [&](const QList<TesterResultRow> &rows, bool partial, const QString &error) {
                out = {rows, partial, error};
                done = true;
            });
        optimiser.start(s, ranges, wavyBars(1500), slice, slices);
        // A refused request may report back from within start(), so done is looked at before any
        // waiting.
        if (!done && !QTest::qWaitFor([&done] { return done; }, 60000))
            out.error = QStringLiteral("no end");
        return out;
    }

private slots:
    void gridIsOrderedLastRangeFastest()
    {
        QCOMPARE(TesterOptimiser::combinations(grid()), 9);
        QCOMPARE(TesterOptimiser::combination(grid(), 0),
                 (QList<TesterInput>{{QStringLiteral("fast"), 4}, {QStringLiteral("slow"), 20}}));
        // Index 5 is 1 * 3 + 2: the second value of fast, 8, with the third value of slow, 30.
        QCOMPARE(TesterOptimiser::combination(grid(), 5),
                 (QList<TesterInput>{{QStringLiteral("fast"), 8}, {QStringLiteral("slow"), 30}}));
        // Tenths reach their end in spite of rounding; a step of 0 gives nothing.
        QCOMPARE(TesterInputRange({QStringLiteral("x"), 0.1, 0.5, 0.1}).values().size(), 5);
        QCOMPARE(TesterOptimiser::combinations({{QStringLiteral("x"), 1, 5, 0}}), 0);
        // 2000 * 2000 is 4000000 combinations, more than is accepted. The answer is -1, which
        // keeps a grid that is too large apart from an empty one, which gives 0.
        QCOMPARE(TesterOptimiser::combinations(
                     {{QStringLiteral("a"), 1, 2000, 1}, {QStringLiteral("b"), 1, 2000, 1}}),
                 -1);
    }

    void slicesMergeToTheWholeGrid()
    {
        const Outcome whole = optimise(settings(), grid());
        QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
        QCOMPARE(whole.rows.size(), 9);
        for (qsizetype i = 0; i < whole.rows.size(); ++i) {
            // Two workers may finish in any order, so the rows must be put back into grid order
            // before they are handed out.
            QCOMPARE(whole.rows.at(i).index, i);
            QVERIFY(whole.rows.at(i).error.isEmpty());
        }
        // Without trades the rows would hardly differ, and comparing them below would prove
        // little.
        QVERIFY(whole.rows.first().figures.trades > 0);

        QList<QList<TesterResultRow>> slices;
        for (int slice = 0; slice < 3; ++slice) {
            // Three slices of nine combinations give three rows each. One worker is used here
            // against two above, so the number of workers must not show in the rows either.
            const Outcome part = optimise(settings(), grid(), slice, 3, 1);
            QVERIFY2(part.error.isEmpty(), qPrintable(part.error));
            QCOMPARE(part.rows.size(), 3);
            // Through the stored form, as slices from other machines come back.
            QString error;
            slices.append(TesterJson::readRows(TesterJson::rowsBytes(part.rows), &error));
            QVERIFY(error.isEmpty());
        }
        // The slices are handed over last first, so merge() has to order the rows by index and not
        // by arrival.
        std::reverse(slices.begin(), slices.end());
        QCOMPARE(TesterJson::rowsBytes(TesterOptimiser::merge(slices)),
                 TesterJson::rowsBytes(whole.rows));
    }

    void badOptimisationsSayWhy_data()
    {
        QTest::addColumn<QList<TesterInputRange>>("ranges");
        QTest::addColumn<int>("slice");
        QTest::addColumn<QString>("error");
        QTest::newRow("undeclared input") << QList<TesterInputRange>{{u"speed"_qs, 1, 2, 1}} << 0
                                          << "The expert declares no input \"speed\"";
        // The start of 5 lies above the end of 1, so no value fits although the step is valid.
        QTest::newRow("empty range") << QList<TesterInputRange>{{u"fast"_qs, 5, 1, 1}} << 0
                                     << "A range has no values: its step must be above 0 and "
                                        "its end not below its start";
        // Slices count from 0, so with 3 of them the last valid number is 2. The grid itself is
        // good, which leaves the slice as the one fault.
        QTest::newRow("no such slice") << grid() << 3 << "Slice 3 of 3 does not exist";
    }
    void badOptimisationsSayWhy()
    {
        QFETCH(QList<TesterInputRange>, ranges);
        QFETCH(int, slice);
        QFETCH(QString, error);
        QCOMPARE(optimise(settings(), ranges, slice, 3).error, error);
    }

    // What the Slurm example does, on one machine: slices by the command line, then the merge.
    void commandLineSlicesAndMerges()
    {
        const QString program = qEnvironmentVariable("KORVANE_TESTER_BINARY");
        // The path of the program comes from the environment; without it the test fails instead of
        // being skipped.
        QVERIFY(!program.isEmpty());
        QDir dir(m_env.root());
        QFile bars(dir.filePath(QStringLiteral("bars.json")));
        QVERIFY(bars.open(QIODevice::WriteOnly));
        bars.write(QJsonDocument(candlesJson(wavyBars(1500))).toJson());
        // Closing writes out what is still buffered, which the other process needs in order to
        // read the whole file.
        bars.close();
        TesterSettings s = settings();
        s.period.bars = 1500;
        QJsonObject job = TesterJson::settings(s);
        QJsonArray ranges;
        for (const TesterInputRange &r : grid())
            ranges.append(TesterJson::range(r));
        job.insert(QStringLiteral("ranges"), ranges);
        QFile jobFile(dir.filePath(QStringLiteral("job.json")));
        QVERIFY(jobFile.open(QIODevice::WriteOnly));
        jobFile.write(QJsonDocument(job).toJson());
        jobFile.close();

        // Runs the program in the test's directory, so the relative file names resolve there. It
        // returns what was written to stderr when the exit code is the expected one, and otherwise
        // a text saying what went wrong. Comparing with an empty array therefore checks the exit
        // code and a silent stderr at once, and a mismatch shows the reason.
        auto run = [&](const QStringList &arguments, int expected) -> QByteArray {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(program, arguments);
            if (!p.waitForFinished(60000))
                return QByteArray("timed out");
            if (p.exitCode() != expected)
                return QByteArray("exit " + QByteArray::number(p.exitCode()) + ": " +
                                  p.readAllStandardError());
            return p.readAllStandardError();
        };
        // Nine combinations do not divide by two, so this also covers slices of unequal size.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(run({u"optimise"_qs, u"job.json"_qs, u"--bars"_qs, u"bars.json"_qs,
                          u"--slice"_qs, QString::number(i), u"--slices"_qs, u"2"_qs,
                          u"--workers"_qs, u"1"_qs, u"--out"_qs, QStringLiteral("s%1.json").arg(i)},
                         0),
                     QByteArray());
        QCOMPARE(run({u"merge"_qs, u"--out"_qs, u"all.json"_qs, u"s0.json"_qs, u"s1.json"_qs}, 0),
                 QByteArray());
        QFile merged(dir.filePath(QStringLiteral("all.json")));
        QVERIFY(merged.open(QIODevice::ReadOnly));
        // Byte equality with a run inside this process: neither the separate programs nor the
        // files in between may alter a row.
        QCOMPARE(merged.readAll(), TesterJson::rowsBytes(optimise(settings(), grid()).rows));

        // A bad job is refused with a message and exit code 2.
        QVERIFY(run({u"run"_qs, u"bars.json"_qs, u"--bars"_qs, u"bars.json"_qs, u"--out"_qs,
                     u"r.json"_qs},
                    2)
                    .contains("is not a job"));
    }
};

QTEST_GUILESS_MAIN(TestTesterOptimiser)
#include "test_testeroptimiser.moc"
