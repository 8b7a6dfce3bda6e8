/*
 * Checks how the inputs an expert declares are read from its source text and rewritten there, and
 * how a job's settings survive the trip through JSON. TesterInputs::parse turns the text into a
 * list or an error, and TesterInputs::apply puts new values into the same text, which is then
 * parsed again to show that the result is still a valid declaration. The settings test writes a
 * job, reads it back, then spoils one key at a time to see the message.
 */
#include "tester/testerinputs.h"
#include "tester/testerjson.h"

#include <QJsonDocument>
#include <QTest>

// An expert's declared inputs read without running it, overridden by a run's values; and the
// stored form of a job read back as it was written.
class TestTesterInputs : public QObject
{
    Q_OBJECT

private slots:
    void declarationsAreRead_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<TesterInput>>("inputs");
        QTest::addColumn<QString>("error");
        const QList<TesterInput> two{{u"fast"_qs, 10}, {u"slow"_qs, 30}};
        QTest::newRow("plain") << u"var Inputs = { fast: 10, slow: 30 };"_qs << two << QString();
        // Traps for a plain text search: a declaration inside a comment comes first, a text value
        // contains the closing brace, and a comma precedes the real one. The value -2.5e-1 has to
        // arrive as -0.25.
        QTest::newRow("kinds, quotes, trailing comma, comments")
            << u"// var Inputs = { no: 1 };\nvar Inputs = {\n  \"lots\": 0.1, // size\n  "
               "on: true, name: 'a}b', /* x */ neg: -2.5e-1,\n};"_qs
            << QList<TesterInput>{{u"lots"_qs, 0.1},
                                  {u"on"_qs, true},
                                  {u"name"_qs, u"a}b"_qs},
                                  {u"neg"_qs, -0.25}}
            << QString();
        // The declarations inside the function body and inside the string are passed over, so z is
        // found and x and y are not.
        QTest::newRow("only at the top level")
            << u"function f() { var Inputs = { x: 1 }; }\nvar s = \"var Inputs = {y: 2}\";\n"
               "var Inputs = { z: 3 };"_qs
            << QList<TesterInput>{{u"z"_qs, 3}} << QString();
        // A source without a declaration is no error; it simply has no inputs.
        QTest::newRow("none") << u"var Fast = 10;"_qs << QList<TesterInput>{} << QString();
        // Values are read as literals, not evaluated: after the 5 a comma or brace must follow,
        // and the plus sign is neither.
        QTest::newRow("an expression")
            << u"var Inputs = { fast: 5 + 5 };"_qs << QList<TesterInput>{}
            << u"Inputs: expected \",\" or \"}\" after \"fast\""_qs;
        QTest::newRow("a name") << u"var Inputs = { fast: Slow };"_qs << QList<TesterInput>{}
                                << u"Inputs: the value of \"fast\" is not a number, true, false "
                                   "or a text"_qs;
        // The first a is read without trouble, yet the list comes back empty: an error discards
        // what was read before it.
        QTest::newRow("twice") << u"var Inputs = { a: 1, a: 2 };"_qs << QList<TesterInput>{}
                               << u"Inputs: \"a\" is declared twice"_qs;
        QTest::newRow("never closed") << u"var Inputs = { a: 1, "_qs << QList<TesterInput>{}
                                      << u"Inputs: the declaration does not end"_qs;
        QTest::newRow("not an object") << u"var Inputs = makeInputs();"_qs << QList<TesterInput>{}
                                       << u"Inputs: expected an object { name: value, ... }"_qs;
    }
    void declarationsAreRead()
    {
        QFETCH(QString, source);
        QFETCH(QList<TesterInput>, inputs);
        QFETCH(QString, error);
        const TesterInputs::Declared declared = TesterInputs::parse(source);
        QCOMPARE(declared.inputs, inputs);
        QCOMPARE(declared.error, error);
    }

    void overridesReplaceTheDeclaredValues()
    {
        const QString source = u"var A = 1;\nvar Inputs = { fast: 10, slow: 30, \"odd name\": "
                               "'x' };\nvar B = Inputs.fast;"_qs;
        QString error;
        const QString applied =
            TesterInputs::apply(source, {{u"slow"_qs, 50}, {u"odd name"_qs, u"y\"z"_qs}}, &error);
        QVERIFY(error.isEmpty());
        // Only the values are exchanged; spacing, key quotes and the code around the declaration
        // stay as they were. The new text is written in double quotes, so the quote inside y"z is
        // escaped.
        QCOMPARE(applied, u"var A = 1;\nvar Inputs = { fast: 10, slow: 50, \"odd name\": "
                          "\"y\\\"z\" };\nvar B = Inputs.fast;"_qs);
        // Parsing undoes the escaping, so the expert sees the value that was given. Index 2 is the
        // third input, as the order of declaration is kept.
        QCOMPARE(TesterInputs::parse(applied).inputs.at(2).value, QJsonValue(u"y\"z"_qs));
        // No overrides: the source as it is.
        QCOMPARE(TesterInputs::apply(source, {}, &error), source);

        // The declared 10 is a number, so a text is refused even though the name exists.
        TesterInputs::apply(source, {{u"fast"_qs, u"ten"_qs}}, &error);
        QCOMPARE(error, u"Input \"fast\" takes a value of another kind"_qs);
    }

    void jobsReadBackAsWritten()
    {
        TesterSettings s;
        s.expertPath = u"MA_Cross.js"_qs;
        s.symbol = u"GBPUSD"_qs;
        s.timeframe = u"1h"_qs;
        s.period.kind = TesterPeriod::Kind::DateRange;
        s.period.fromMs = 1767571200000;
        s.period.toMs = 1767657600000;
        s.rules = TesterRules{8, 5, 10, 1320};
        s.commissionPerLot = 7;
        s.spreadIsCurrent = false;
        // A number and a bool, since both kinds have to come back with their type for the
        // comparison to hold.
        s.inputs = {{u"fast"_qs, 12}, {u"on"_qs, false}};
        QString error;
        const QJsonObject json = TesterJson::settings(s);
        QCOMPARE(TesterJson::readSettings(json, &error), s);
        QVERIFY(error.isEmpty());

        // Starting from the good JSON leaves a single key that can be at fault.
        QJsonObject bad = json;
        bad.insert(u"timeframe"_qs, u"2h"_qs);
        TesterJson::readSettings(bad, &error);
        QVERIFY(error.startsWith(u"\"timeframe\" must be one of 1m"_qs));
        // Cleared so that the next check cannot be met by the message of the previous one.
        error.clear();
        bad = json;
        bad.insert(u"initialDeposit"_qs, u"lots"_qs);
        TesterJson::readSettings(bad, &error);
        QCOMPARE(error, u"\"initialDeposit\" must be a number"_qs);
    }
};

QTEST_GUILESS_MAIN(TestTesterInputs)
#include "test_testerinputs.moc"
