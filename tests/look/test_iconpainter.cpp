#include "look/iconpainter.h"

#include "base/settingsstore.h"
#include "look/theme.h"
#include "testenv.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

struct IconCase
{
    const char *name;
    QIcon (*paint)();
    // Colours each icon must show in at least one well-covered pixel.
    QList<QRgb> colours;
    // Pixels that lie outside every shape.
    QList<QPoint> empty;
    // The four corner pixels are empty too (the trend line's end dot reaches one).
    bool emptyCorners = true;
};

constexpr QRgb kBlue = 0x2b86e0;
constexpr QRgb kGreen = 0x00a651;
constexpr QRgb kRed = 0xe5433a;
constexpr QRgb kOrange = 0xe0a020;
constexpr QRgb kLightIcon = 0x4a4a4a;
constexpr QRgb kArrow = 0x123456;

// Painted under the light theme.
const QList<IconCase> &cases()
{
    static const QList<IconCase> all = {
        {"NewChart", iconNewChart, {kLightIcon, kGreen, kOrange}, {{14, 2}, {5, 14}}},
        {"NewOrder", iconNewOrder, {kBlue, kRed}, {{1, 12}, {14, 4}}},
        {"MarketWatch", iconMarketWatch, {kLightIcon, kBlue, kRed}, {{11, 9}, {11, 7}}},
        {"Navigator", iconNavigator, {kLightIcon, kOrange}, {{9, 6}, {3, 8}}},
        {"Toolbox", iconToolbox, {kLightIcon, kGreen}, {{8, 6}, {12, 12}}},
        {"Depth", iconDepth, {kBlue, kRed}, {{14, 3}, {13, 12}}},
        {"AlgoTrading", iconAlgoTrading, {kLightIcon}, {{1, 1}, {14, 14}, {4, 8}}},
        {"AutoScroll", iconAutoScroll, {kGreen}, {{11, 2}, {7, 13}}},
        {"ChartShift", iconChartShift, {kGreen, kLightIcon, kOrange}, {{9, 12}, {4, 2}}},
        {"Candles", iconCandles, {kGreen, 0x000000, kLightIcon}, {{8, 1}, {8, 14}}},
        {"Bars", iconBars, {kGreen, kLightIcon}, {{7, 8}, {1, 2}}},
        {"Line", iconLine, {kGreen}, {{3, 3}, {12, 12}}},
        {"Indicators", iconIndicators, {kOrange, kLightIcon}, {{2, 3}, {13, 11}}},
        {"Cursor", iconCursor, {kLightIcon}, {{12, 3}, {2, 14}}},
        {"Crosshair", iconCrosshair, {kLightIcon}, {{3, 3}, {12, 12}}},
        {"HLine", iconHLine, {kBlue}, {{7, 3}, {7, 12}}},
        {"VLine", iconVLine, {kBlue}, {{3, 7}, {12, 7}}},
        {"TrendLine", iconTrendLine, {kBlue}, {{2, 2}, {13, 13}, {0, 0}, {15, 15}}, false},
        {"Rectangle", iconRectangle, {kBlue}, {{8, 1}, {8, 14}, {0, 8}}},
        {"Text", iconText, {kLightIcon}, {{1, 1}, {14, 14}}},
        {"ZoomIn", iconZoomIn, {kLightIcon}, {{14, 2}, {2, 14}}},
        {"ZoomOut", iconZoomOut, {kLightIcon}, {{14, 2}, {2, 14}}},
        {"Refresh", iconRefresh, {kLightIcon}, {{7, 7}, {1, 14}}},
        {"Info", iconInfo, {kBlue}, {{0, 7}, {15, 7}}},
        {"Experts", iconExperts, {kOrange}, {{2, 2}, {12, 12}}},
        {"TickChart", iconTickChart, {kRed, kBlue}, {{2, 2}, {12, 13}}},
        {"Tile", iconTile, {kLightIcon}, {{4, 4}, {11, 11}}},
        {"Cascade", iconCascade, {kLightIcon, 0x2b2b2b}, {{0, 14}, {14, 0}}},
        {"ArrowUp", +[] { return arrowUpIcon(QColor(kArrow)); }, {kArrow}, {{3, 4}, {12, 4}}},
        {"ArrowDown", +[] { return arrowDownIcon(QColor(kArrow)); }, {kArrow}, {{3, 11}, {12, 11}}},
    };
    return all;
}

QImage render(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 4 && qAbs(qGreen(a) - qGreen(b)) <= 4 &&
           qAbs(qBlue(a) - qBlue(b)) <= 4;
}

bool shows(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Strokes centred on a pixel edge cover two rows at about half strength.
            if (qAlpha(pixel) >= 120 && near(pixel, colour))
                return true;
        }
    }
    return false;
}

} // namespace

class TestIconPainter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void frameAndColours_data();
    void frameAndColours();
    void strokeFollowsThemeAtPaintTime();
    void themedIconFollowsTheSwitch();
    void algoTradingOnLooksRunning();
    void newOrderArrowReachesTheLastColumn();
    void textIconIsTheLetter();
    void rectangleIconIsAnOutlinedBox();

private:
    TestEnv m_env;
};

void TestIconPainter::init()
{
    storeTheme(0);
}

void TestIconPainter::frameAndColours_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).name) << i;
}

void TestIconPainter::frameAndColours()
{
    QFETCH(int, index);
    const IconCase &c = cases().at(index);
    const QIcon icon = c.paint();

    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    const QImage image = render(icon);
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(icon.pixmap(QSize(16, 16)).hasAlphaChannel());

    if (c.emptyCorners) {
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
    for (QPoint point : c.empty)
        QVERIFY2(qAlpha(image.pixel(point)) == 0,
                 qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    for (QRgb colour : c.colours)
        QVERIFY2(shows(image, colour), qPrintable(QColor(colour).name()));

    int transparent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            transparent += qAlpha(image.pixel(x, y)) == 0;
    QVERIFY2(transparent >= 20, qPrintable(QString::number(transparent)));
    QVERIFY2(transparent < 256 - 10, qPrintable(QString::number(transparent)));
}

void TestIconPainter::strokeFollowsThemeAtPaintTime()
{
    // Frame pixel on the left edge and a pixel of the first blue row.
    const QPoint frame(1, 8);
    const QPoint row(5, 7);

    const QImage light = render(iconMarketWatch());
    storeTheme(1);
    const QImage dark = render(iconMarketWatch());
    QCOMPARE(QColor(light.pixel(frame)), QColor(0x4a4a4a));
    QCOMPARE(QColor(dark.pixel(frame)), QColor(0xc8c8c8));
    QCOMPARE(QColor(light.pixel(row)), QColor(kBlue));
    QCOMPARE(QColor(dark.pixel(row)), QColor(kBlue));
    QCOMPARE(light.pixel(row), dark.pixel(row));

    // An icon painted before the switch keeps its colour.
    storeTheme(0);
    const QIcon kept = iconMarketWatch();
    storeTheme(1);
    QCOMPARE(QColor(render(kept).pixel(frame)), QColor(0x4a4a4a));
}

void TestIconPainter::themedIconFollowsTheSwitch()
{
    const QPoint frame(1, 8);
    storeTheme(0);
    const QIcon themed = themedIcon(iconMarketWatch);
    QCOMPARE(QColor(render(themed).pixel(frame)), QColor(0x4a4a4a));
    storeTheme(1);
    QCOMPARE(QColor(render(themed).pixel(frame)), QColor(0xc8c8c8));
    // A copy, as a toolbar button keeps one, follows too.
    const QIcon copy = themed;
    storeTheme(0);
    QCOMPARE(QColor(render(copy).pixel(frame)), QColor(0x4a4a4a));
}

void TestIconPainter::algoTradingOnLooksRunning()
{
    storeTheme(0);
    const QIcon icon = themedIcon(iconAlgoTrading);
    const QImage off = render(icon);
    const QImage on = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::On)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32);
    // Running: the green disc with the white triangle; stopped: the grey ring and square.
    QVERIFY(shows(on, 0x16a34a));
    QVERIFY(shows(on, 0xffffff));
    QVERIFY(!shows(off, 0x16a34a));
    // The shapes differ where the square is and the triangle is not.
    QVERIFY(qAlpha(off.pixel(6, 6)) > 0);
    QVERIFY(on.pixel(6, 6) != off.pixel(6, 6));
}

void TestIconPainter::newOrderArrowReachesTheLastColumn()
{
    const QImage image = render(iconNewOrder());
    // The red arrow's right tip at x = 15.5 touches column 15 only around its row.
    QVERIFY(qAlpha(image.pixel(15, 9)) > 0);
    QVERIFY(qRed(image.pixel(15, 9)) > qBlue(image.pixel(15, 9)));
    for (int y : {0, 3, 13, 15})
        QCOMPARE(qAlpha(image.pixel(15, y)), 0);
}

void TestIconPainter::rectangleIconIsAnOutlinedBox()
{
    // Opaque edges all round a see-through inside: a box, not a glyph.
    const QImage image = render(iconRectangle());
    for (const QPoint edge : {QPoint(8, 4), QPoint(8, 11), QPoint(2, 8), QPoint(13, 8)})
        QVERIFY2(qAlpha(image.pixel(edge)) > 180,
                 qPrintable(QStringLiteral("%1,%2").arg(edge.x()).arg(edge.y())));
    for (const QPoint inside : {QPoint(8, 8), QPoint(5, 7), QPoint(10, 9)}) {
        const int alpha = qAlpha(image.pixel(inside));
        QVERIFY2(alpha > 20 && alpha < 120, qPrintable(QString::number(alpha)));
    }
}

void TestIconPainter::textIconIsTheLetter()
{
    // Symmetric around the vertical axis, as an "A" is, and wider at the bottom than the top.
    const QImage image = render(iconText());
    int top = 0;
    int bottom = 0;
    int firstRow = 16;
    int lastRow = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (qAlpha(image.pixel(x, y)) > 100) {
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
        }
    }
    QVERIFY(lastRow - firstRow >= 5);
    for (int x = 0; x < 16; ++x) {
        top += qAlpha(image.pixel(x, firstRow)) > 100;
        bottom += qAlpha(image.pixel(x, lastRow)) > 100;
    }
    QVERIFY2(bottom > top, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
}

QTEST_MAIN(TestIconPainter)
#include "test_iconpainter.moc"
