// The per-chart settings object: what a chart exports, what applying a stored object changes
// (and leaves alone), and the colour rotation of new moving averages.

#include "market/chartsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using Average = ChartSettings::Average;

class ChartSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void exportsTheChart();
    void readsStoredObject_data();
    void readsStoredObject();
    void colorsFallBackToTheNewChart();
    void paletteRotation_data();
    void paletteRotation();
    void indicatorsRoundTrip();
    void olderObjectReadsAsBefore();
    void readsIndicatorMembers_data();
    void readsIndicatorMembers();
};

void ChartSettingsTest::exportsTheChart()
{
    ChartSettings settings;
    settings.averages = {Average{true, 50, u"#4fc3f7"_qs}};
    const QJsonObject object = settings.toJson();
    QCOMPARE(object.value(u"mas"_qs).toArray(),
             (QJsonArray{QJsonObject{
                 {u"type"_qs, u"ema"_qs}, {u"period"_qs, 50}, {u"color"_qs, u"#4fc3f7"_qs}}}));
    QCOMPARE(object.value(u"rsi"_qs), QJsonValue(false));
    QCOMPARE(object.value(u"rsiPeriod"_qs), QJsonValue(14));
    QCOMPARE(object.value(u"chartType"_qs), QJsonValue(0));
    QCOMPARE(object.value(u"chartShift"_qs), QJsonValue(false));
    QCOMPARE(object.value(u"autoScroll"_qs), QJsonValue(true));
    const QJsonObject colors = object.value(u"colors"_qs).toObject();
    QCOMPARE(colors.keys(), (QStringList{u"axis"_qs, u"bg"_qs, u"down"_qs, u"grid"_qs, u"line"_qs,
                                         u"up"_qs, u"vol"_qs}));
    QCOMPARE(colors.value(u"bg"_qs).toString(), u"#000000"_qs);
    QCOMPARE(colors.value(u"vol"_qs).toString(), u"#2f6b3f"_qs);

    // What is exported reads back as the same chart.
    settings.rsi = true;
    settings.rsiPeriod = 21;
    settings.chartType = ChartType::Line;
    settings.chartShift = true;
    settings.autoScroll = false;
    settings.colors = ChartSettings::blackWhiteColors();
    const ChartSettingsChange back = ChartSettingsChange::fromJson(settings.toJson());
    QCOMPARE(back.averages, settings.averages);
    QCOMPARE(back.rsiPeriod, std::optional<int>(21));
    QVERIFY(back.chartType == ChartType::Line);
    QCOMPARE(back.chartShift, std::optional<bool>(true));
    QVERIFY(back.autoScrollOff);
    QVERIFY(back.colors == ChartSettings::blackWhiteColors());
}

struct Expected
{
    QList<Average> averages;
    std::optional<int> rsiPeriod;
    std::optional<ChartType> chartType;
    std::optional<bool> chartShift;
    bool autoScrollOff = false;
    bool colors = false;
};
Q_DECLARE_METATYPE(Expected)

void ChartSettingsTest::readsStoredObject_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Expected>("expected");
    const auto row = [](const char *name, const char *json,
                        const std::function<void(Expected &)> &expect = {}) {
        Expected expected;
        if (expect)
            expect(expected);
        QTest::newRow(name) << QByteArray(json) << expected;
    };
    const QString yellow = u"#ffd54f"_qs;
    row("only an empty list: no lines, nothing else changes", R"({"mas":[]})");
    row("nothing at all also removes every line", "{}");
    row("ema only when the type is exactly ema",
        R"({"mas":[{"type":"ema","period":50,"color":"#4fc3f7"},
                   {"type":"EMA","period":9,"color":"#81c784"},
                   {"type":"wma","period":30}]})",
        [&](Expected &e) {
            e.averages = {Average{true, 50, u"#4fc3f7"_qs}, Average{false, 9, u"#81c784"_qs},
                          Average{false, 30, yellow}};
        });
    row("period missing, text, fraction, out of range",
        R"({"mas":[{"type":"sma"},{"period":"50"},{"period":33.9},
                   {"period":0},{"period":1e30},{"period":-7}]})",
        [&](Expected &e) {
            e.averages = {Average{false, 20, yellow},  Average{false, 20, yellow},
                          Average{false, 33, yellow},  Average{false, 2, yellow},
                          Average{false, 400, yellow}, Average{false, 2, yellow}};
        });
    row("a list entry that is not an object is a default line", R"({"mas":[7]})", [&](Expected &e) {
        e.averages = {Average{false, 20, yellow}};
    });
    row("rsi on with its period", R"({"rsi":true,"rsiPeriod":21})",
        [](Expected &e) { e.rsiPeriod = 21; });
    row("rsi on without period uses 14", R"({"rsi":true})", [](Expected &e) { e.rsiPeriod = 14; });
    row("rsi period below 2 is 2", R"({"rsi":true,"rsiPeriod":1})",
        [](Expected &e) { e.rsiPeriod = 2; });
    row("rsi off leaves the pane", R"({"rsi":false,"rsiPeriod":30})");
    row("rsi as a string leaves the pane", R"({"rsi":"true"})");
    row("chart type", R"({"chartType":1})", [](Expected &e) { e.chartType = ChartType::Bars; });
    row("chart type not a number is candlesticks", R"({"chartType":"line"})",
        [](Expected &e) { e.chartType = ChartType::Candlesticks; });
    row("unknown chart type is candlesticks", R"({"chartType":9})",
        [](Expected &e) { e.chartType = ChartType::Candlesticks; });
    row("chart shift on", R"({"chartShift":true})", [](Expected &e) { e.chartShift = true; });
    row("chart shift off", R"({"chartShift":false})", [](Expected &e) { e.chartShift = false; });
    row("auto scroll false turns it off", R"({"autoScroll":false})",
        [](Expected &e) { e.autoScrollOff = true; });
    row("auto scroll true changes nothing", R"({"autoScroll":true})");
    row("auto scroll as 0 is not false", R"({"autoScroll":0})");
    row("colors present", R"({"colors":{}})", [](Expected &e) { e.colors = true; });
}

void ChartSettingsTest::readsStoredObject()
{
    QFETCH(QByteArray, json);
    QFETCH(Expected, expected);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const ChartSettingsChange change = ChartSettingsChange::fromJson(document.object());
    QCOMPARE(change.averages, expected.averages);
    QCOMPARE(change.rsiPeriod, expected.rsiPeriod);
    QCOMPARE(change.chartType, expected.chartType);
    QCOMPARE(change.chartShift, expected.chartShift);
    QCOMPARE(change.autoScrollOff, expected.autoScrollOff);
    QCOMPARE(change.colors.has_value(), expected.colors);
}

void ChartSettingsTest::colorsFallBackToTheNewChart()
{
    // Only the background is stored: the other six are a new chart's, not the chart's current
    // ones (which the caller never hands in).
    const ChartSettingsChange change = ChartSettingsChange::fromJson(
        QJsonDocument::fromJson(R"({"colors":{"bg":"#ffffff","grid":5,"up":""}})").object());
    QVERIFY(change.colors);
    ChartSettings::ColorNames expected = ChartSettings::defaultColors();
    expected[0] = u"#ffffff"_qs;
    QVERIFY(*change.colors == expected);

    // A colour member that is not an object reads as all defaults.
    const ChartSettingsChange odd =
        ChartSettingsChange::fromJson(QJsonDocument::fromJson(R"({"colors":"white"})").object());
    QVERIFY(odd.colors && *odd.colors == ChartSettings::defaultColors());
}

void ChartSettingsTest::paletteRotation_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("color");
    QTest::newRow("first") << 0 << u"#ffd54f"_qs;
    QTest::newRow("second") << 1 << u"#4fc3f7"_qs;
    QTest::newRow("third") << 2 << u"#ba68c8"_qs;
    QTest::newRow("fourth") << 3 << u"#ff8a65"_qs;
    QTest::newRow("fifth") << 4 << u"#81c784"_qs;
    QTest::newRow("sixth starts again") << 5 << u"#ffd54f"_qs;
    QTest::newRow("twelfth") << 11 << u"#4fc3f7"_qs;
}

void ChartSettingsTest::paletteRotation()
{
    QFETCH(int, existing);
    QFETCH(QString, color);
    QCOMPARE(ChartSettings::paletteColor(existing), color);
}

void ChartSettingsTest::indicatorsRoundTrip()
{
    ChartSettings settings;
    settings.averages = {Average{true, 10, u"#81c784"_qs, AppliedPrice::Typical},
                         Average{false, 20, u"#ffd54f"_qs}};
    settings.rsi = true;
    settings.rsiPeriod = 9;
    settings.rsiLevels = {20, 80};
    settings.bands = {true, {30, 2.5}, u"#ba68c8"_qs};
    settings.macd = {true, {8, 21, 5}};
    settings.stochastic = {true, {5, 3, 1}};
    settings.atr = {false, {10}}; // hidden, its period kept
    const QJsonObject object = settings.toJson();
    // Only an average on another price says which.
    const QJsonArray mas = object.value(u"mas"_qs).toArray();
    QCOMPARE(mas.at(0).toObject().value(u"price"_qs).toString(), u"typical"_qs);
    QVERIFY(!mas.at(1).toObject().contains(u"price"_qs));

    const ChartSettingsChange back = ChartSettingsChange::fromJson(
        QJsonDocument::fromJson(QJsonDocument(object).toJson()).object());
    QCOMPARE(back.averages, settings.averages);
    QCOMPARE(back.rsiPeriod, std::optional<int>(9));
    QVERIFY(back.rsiLevels == settings.rsiLevels);
    QVERIFY(back.bands == settings.bands);
    QVERIFY(back.macd == settings.macd);
    QVERIFY(back.stochastic == settings.stochastic);
    QVERIFY(back.atr == settings.atr);
}

void ChartSettingsTest::olderObjectReadsAsBefore()
{
    // As the previous version wrote it: the indicators it did not know stay as they are, and
    // its averages are on the close.
    const QByteArray older = R"({"mas":[{"type":"ema","period":50,"color":"#4fc3f7"}],
        "rsi":true,"rsiPeriod":14,"chartType":0,"chartShift":false,"autoScroll":true,
        "colors":{"bg":"#000000","grid":"#232323","axis":"#c0c0c0","up":"#00e600",
                  "down":"#ffffff","line":"#4fc3f7","vol":"#2f6b3f"}})";
    const ChartSettingsChange change =
        ChartSettingsChange::fromJson(QJsonDocument::fromJson(older).object());
    QCOMPARE(change.averages, (QList<Average>{Average{true, 50, u"#4fc3f7"_qs}}));
    QCOMPARE(change.rsiPeriod, std::optional<int>(14));
    QVERIFY(!change.rsiLevels && !change.bands && !change.macd && !change.stochastic &&
            !change.atr);
    QVERIFY(change.colors == ChartSettings::defaultColors());
}

using Check = std::function<bool(const ChartSettingsChange &)>;
Q_DECLARE_METATYPE(Check)

void ChartSettingsTest::readsIndicatorMembers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Check>("check");
    const auto row = [](const char *name, const char *json, Check check) {
        QTest::newRow(name) << QByteArray(json) << check;
    };
    using Levels = ChartSettings::RsiLevels;
    row("rsi levels", R"({"rsiLevels":[25.5,75]})", [](const auto &c) {
        return c.rsiLevels == Levels{25.5, 75};
    });
    for (const char *bad :
         {R"({"rsiLevels":[70,30]})", R"({"rsiLevels":[0,70]})", R"({"rsiLevels":[30,100]})",
          R"({"rsiLevels":[30]})", R"({"rsiLevels":["30","70"]})", R"({"rsiLevels":{"low":30}})"})
        row(bad, bad, [](const auto &c) { return !c.rsiLevels.has_value(); });
    row("an unknown price is the close", R"({"mas":[{"period":5,"price":"weighted"}]})",
        [](const auto &c) { return c.averages.at(0).price == AppliedPrice::Close; });
    row("each applied price", R"({"mas":[{"price":"open"},{"price":"high"},{"price":"low"},
                                         {"price":"median"},{"price":"typical"}]})",
        [](const auto &c) {
            return c.averages.size() == 5 && c.averages.at(0).price == AppliedPrice::Open &&
                   c.averages.at(4).price == AppliedPrice::Typical;
        });
    row("bands not an object: default, hidden", R"({"bands":true})",
        [](const auto &c) { return c.bands == ChartSettings::Bands{}; });
    row("bands out of range", R"({"bands":{"shown":true,"period":1,"deviations":"wide"}})",
        [](const auto &c) {
            return c.bands && c.bands->shown && c.bands->params.period == 2 &&
                   c.bands->params.deviations == 2.0 &&
                   c.bands->color == ChartSettings::defaultBandsColor();
        });
    row("macd slow not above fast", R"({"macd":{"shown":true,"fast":30,"slow":10,"signal":0}})",
        [](const auto &c) {
            return c.macd && c.macd->params == Studies::MacdParams{30, 31, 2};
        });
    row("macd shown only when true", R"({"macd":{"shown":"yes"}})",
        [](const auto &c) { return c.macd && !c.macd->shown; });
    row("stochastic huge periods", R"({"stochastic":{"shown":true,"k":1e12,"d":-5,"slowing":0}})",
        [](const auto &c) {
            return c.stochastic && c.stochastic->params == Studies::StochasticParams{400, 1, 1};
        });
    row("atr hidden keeps its period", R"({"atr":{"shown":false,"period":21}})",
        [](const auto &c) { return c.atr && !c.atr->shown && c.atr->params.period == 21; });
}

void ChartSettingsTest::readsIndicatorMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(Check, check);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(check(ChartSettingsChange::fromJson(document.object())));
}

QTEST_APPLESS_MAIN(ChartSettingsTest)
#include "test_chartsettings.moc"
