// The drawing record of the server: the list reader's rules and the create body.

#include "market/drawingrecord.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonArray arrayOf(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return document.array();
}

} // namespace

class DrawingRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void listReader_data();
    void listReader();
    void listLimit();
    void createBody();
    void styleRoundTrip_data();
    void styleRoundTrip();
    void toolNames_data();
    void toolNames();
};

void DrawingRecordTest::listReader_data()
{
    QTest::addColumn<QByteArray>("json");
    // One line per read drawing: "id|type|time:price,time:price|colour".
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("time as string and as number read the same")
        << QByteArray(R"([{"id":"a","toolType":"trendline","points":[{"time":"1709600400000",
            "price":1.1},{"time":1709604000000,"price":"1.2"}],"style":{"color":"#ff0000"}}])")
        << QStringList{u"a|trendline|1709600400000:1.1,1709604000000:1.2|#ff0000"_qs};
    QTest::newRow("fractional number time is truncated")
        << QByteArray(R"([{"id":"b","toolType":"vline","points":[{"time":1709600400000.9,
            "price":2}],"style":{"color":"#00ff00"}}])")
        << QStringList{u"b|vline|1709600400000:2|#00ff00"_qs};
    QTest::newRow("time text that does not parse reads 0")
        << QByteArray(R"([{"id":"c","toolType":"hline","points":[{"time":"12x","price":3},
            {"time":"","price":4},{"time":true,"price":5},{"price":6}]}])")
        << QStringList{u"c|hline|0:3,0:4,0:5,0:6|#e0e0e0"_qs};
    QTest::newRow("price of a bad type reads 0")
        << QByteArray(R"([{"id":"d","toolType":"hline","points":[{"time":"1","price":"abc"},
            {"time":"2","price":null},{"time":"3","price":[1]},{"time":"4"}]}])")
        << QStringList{u"d|hline|1:0,2:0,3:0,4:0|#e0e0e0"_qs};
    QTest::newRow("missing, empty or odd style reads the default colour")
        << QByteArray(R"([{"id":"e","toolType":"hline","points":[]},
            {"id":"f","toolType":"hline","points":[],"style":{}},
            {"id":"g","toolType":"hline","points":[],"style":{"color":""}},
            {"id":"h","toolType":"hline","points":[],"style":"#ff0000"},
            {"id":"i","toolType":"hline","points":[],"style":{"color":255}}])")
        << QStringList{u"e|hline||#e0e0e0"_qs, u"f|hline||#e0e0e0"_qs, u"g|hline||#e0e0e0"_qs,
                       u"h|hline||#e0e0e0"_qs, u"i|hline||#e0e0e0"_qs};
    QTest::newRow("id only as a string")
        << QByteArray(R"([{"id":42,"toolType":"hline","points":[{"time":"1","price":1}]},
            {"toolType":"vline","points":[{"time":"1","price":1}]}])")
        << QStringList{u"|hline|1:1|#e0e0e0"_qs, u"|vline|1:1|#e0e0e0"_qs};
    QTest::newRow("unknown, wrongly cased or missing tool types are skipped")
        << QByteArray(R"([{"id":"j","toolType":"HLINE","points":[]},
            {"id":"k","toolType":"circle","points":[]},{"id":"l","points":[]},
            {"id":"m","toolType":7,"points":[]},"hline",null,
            {"id":"n","toolType":"fibonacci","points":[{"time":"1","price":1},
            {"time":"2","price":2}],"style":{"color":"#123456"}}])")
        << QStringList{u"n|fibonacci|1:1,2:2|#123456"_qs};
    QTest::newRow("points not a list, or not objects")
        << QByteArray(R"([{"id":"o","toolType":"rectangle","points":"1:1"},
            {"id":"p","toolType":"rectangle","points":[7,{"time":"5","price":5}]}])")
        << QStringList{u"o|rectangle||#e0e0e0"_qs, u"p|rectangle|0:0,5:5|#e0e0e0"_qs};
    QTest::newRow("a wrong number of points is kept")
        << QByteArray(R"([{"id":"q","toolType":"trendline","points":[{"time":"1","price":1}]}])")
        << QStringList{u"q|trendline|1:1|#e0e0e0"_qs};
    QTest::newRow("anchors no chart can show are refused")
        << QByteArray(R"([{"id":"s1","toolType":"vline","points":[{"time":"9999999999999999",
            "price":1}]},{"id":"s2","toolType":"vline","points":[{"time":"-9223372036854775808",
            "price":1}]},{"id":"s3","toolType":"trendline","points":[{"time":"1","price":1},
            {"time":"2","price":1e308}]},{"id":"s4","toolType":"rectangle","points":[
            {"time":-5,"price":1},{"time":"2","price":1}]},{"id":"s5","toolType":"fibonacci",
            "points":[{"time":"1","price":"1e300"},{"time":"2","price":1}]},{"id":"s6",
            "toolType":"hline","points":[{"time":"1","price":2.5e9}]},{"id":"s7",
            "toolType":"hline","points":[{"time":"1","price":-1.5e9}]},
            {"id":"t","toolType":"trendline","points":[{"time":"253402300799999","price":-1e9},
            {"time":"0","price":1e9}]}])")
        << QStringList{u"t|trendline|253402300799999:-1e+09,0:1e+09|#e0e0e0"_qs};
    QTest::newRow("huge number time reads 0")
        << QByteArray(R"([{"id":"r","toolType":"vline","points":[{"time":1e30,"price":1}]}])")
        << QStringList{u"r|vline|0:1|#e0e0e0"_qs};
}

void DrawingRecordTest::listReader()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QStringList read;
    for (const DrawingRecord &drawing : parseDrawings(arrayOf(json.constData()))) {
        QStringList points;
        for (const DrawingPoint &point : drawing.points)
            points.append(u"%1:%2"_qs.arg(point.time).arg(point.price));
        read.append(u"%1|%2|%3|%4"_qs.arg(drawing.id, drawing.toolType.name(), points.join(u','),
                                          drawing.color));
    }
    QCOMPARE(read, expected);
}

void DrawingRecordTest::listLimit()
{
    const QJsonArray list = arrayOf(R"([{"id":"a","toolType":"hline","points":[]},
        {"id":"x","toolType":"circle","points":[]},{"id":"b","toolType":"vline","points":[]},
        {"id":"c","toolType":"hline","points":[]}])");
    QStringList ids;
    for (const DrawingRecord &drawing : parseDrawings(list, 2))
        ids.append(drawing.id);
    QCOMPARE(ids, (QStringList{u"a"_qs, u"b"_qs}));
    QCOMPARE(parseDrawings(list, 0).size(), 0);
}

void DrawingRecordTest::createBody()
{
    const DrawingRecord drawing{u"ignored"_qs,
                                u"rectangle"_qs,
                                {DrawingPoint{1709600400000, 1.08512}, DrawingPoint{9, 2}},
                                u"#e0e0e0"_qs};
    const QJsonObject body = drawingBody(drawing, u"EURUSD"_qs, u"A1"_qs);
    QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Compact),
             QByteArray(R"({"accountId":"A1","points":[{"price":1.08512,"time":"1709600400000"},)"
                        R"({"price":2,"time":"9"}],"style":{"color":"#e0e0e0"},)"
                        R"("symbol":"EURUSD","toolType":"rectangle"})"));
    // Without an active account the member is left out; what the body sends reads back the same.
    const QJsonObject noAccount = drawingBody(drawing, u"EURUSD"_qs, QString());
    QVERIFY(!noAccount.contains(u"accountId"_qs));
    const DrawingRecord back = readDrawing(noAccount);
    QCOMPARE(back.toolType, drawing.toolType);
    QCOMPARE(back.points.at(0).time, drawing.points.at(0).time);
    QCOMPARE(back.points.at(0).price, drawing.points.at(0).price);
    QCOMPARE(back.color, drawing.color);
}

void DrawingRecordTest::styleRoundTrip_data()
{
    QTest::addColumn<QByteArray>("style");
    // What is read: "width|line|levels mask"; then what an edit of the colour to #123456 sends.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("colour only: the defaults stay unsaid")
        << QByteArray(R"({"color":"#ff0000"})") << u"1|0|127"_qs
        << QByteArray(R"({"color":"#123456"})");
    QTest::newRow("unknown members come back as they came")
        << QByteArray(R"({"color":"#ff0000","glow":{"radius":3,"on":[true,null]},"z":7})")
        << u"1|0|127"_qs
        << QByteArray(R"({"color":"#123456","glow":{"on":[true,null],"radius":3},"z":7})");
    QTest::newRow("width, line and levels read")
        << QByteArray(R"({"color":"#ff0000","width":3,"line":"dot","levels":[0,0.5,1]})")
        << u"3|2|73"_qs
        << QByteArray(R"({"color":"#123456","levels":[0,0.5,1],"line":"dot","width":3})");
    QTest::newRow("out of range or odd values read their defaults and are sent mended")
        << QByteArray(R"({"color":"#ff0000","width":9,"line":"wavy","levels":[0.3,"0.5"]})")
        << u"1|0|0"_qs << QByteArray(R"({"color":"#123456","levels":[],"line":"solid","width":1})");
    QTest::newRow("levels that are not a list show them all")
        << QByteArray(R"({"levels":"all","width":0.5})") << u"1|0|127"_qs
        << QByteArray(R"({"color":"#123456","levels":[0,0.236,0.382,0.5,0.618,0.786,1],)"
                      R"("width":1})");
}

void DrawingRecordTest::styleRoundTrip()
{
    QFETCH(QByteArray, style);
    QFETCH(QString, read);
    QFETCH(QByteArray, sent);
    const QJsonObject object{{u"id"_qs, u"a"_qs},
                             {u"toolType"_qs, u"fibonacci"_qs},
                             {u"style"_qs, QJsonDocument::fromJson(style).object()}};
    DrawingRecord drawing = readDrawing(object);
    QCOMPARE(u"%1|%2|%3"_qs.arg(drawing.width)
                 .arg(int(drawing.lineStyle))
                 .arg(int(drawing.fibonacciLevels)),
             read);
    drawing.color = u"#123456"_qs;
    const QJsonObject body = drawingBody(drawing, u"EURUSD"_qs, QString());
    QCOMPARE(QJsonDocument(body.value(u"style"_qs).toObject()).toJson(QJsonDocument::Compact),
             sent);
    // What is sent reads back as the edited drawing.
    const DrawingRecord back = readDrawing(body);
    QCOMPARE(back.color, drawing.color);
    QCOMPARE(back.width, drawing.width);
    QCOMPARE(back.lineStyle, drawing.lineStyle);
    QCOMPARE(back.fibonacciLevels, drawing.fibonacciLevels);
}

void DrawingRecordTest::toolNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tool"); // DrawingTool::Value
    QTest::addColumn<QString>("sent");

    QTest::newRow("hline") << u"hline"_qs << int(DrawingTool::HorizontalLine) << u"hline"_qs;
    QTest::newRow("vline") << u"vline"_qs << int(DrawingTool::VerticalLine) << u"vline"_qs;
    QTest::newRow("trendline") << u"trendline"_qs << int(DrawingTool::TrendLine) << u"trendline"_qs;
    QTest::newRow("rectangle") << u"rectangle"_qs << int(DrawingTool::Rectangle) << u"rectangle"_qs;
    QTest::newRow("fibonacci") << u"fibonacci"_qs << int(DrawingTool::Fibonacci) << u"fibonacci"_qs;
    QTest::newRow("matched exactly") << u"HLINE"_qs << int(DrawingTool::Unknown) << QString();
    QTest::newRow("no such tool") << u"circle"_qs << int(DrawingTool::Unknown) << QString();
    QTest::newRow("no name") << QString() << int(DrawingTool::NoTool) << QString();
}

void DrawingRecordTest::toolNames()
{
    // A drawing read from the server is sent back with the same name.
    QFETCH(QString, name);
    QFETCH(int, tool);
    QFETCH(QString, sent);
    const DrawingRecord drawing = readDrawing(QJsonObject{{u"toolType"_qs, name}});
    QCOMPARE(int(drawing.toolType.value()), tool);
    QCOMPARE(drawing.toolType.isKnown(), !sent.isEmpty());
    QCOMPARE(drawingBody(drawing, u"EURUSD"_qs, QString()).value(u"toolType"_qs).toString(), sent);
}

QTEST_GUILESS_MAIN(DrawingRecordTest)
#include "test_drawingrecord.moc"
