#include "look/palette.h"

#include <QTest>

// A colour's name is made at compile time: each form it takes in a style sheet, and the colour
// it paints, must match what Qt reads from that name.
static_assert(Palette::Color(0x3ba7ff).rgba() == 0xff3ba7ff);
static_assert(Palette::Color(0x000000, 200).rgba() == 0xc8000000);

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void nameAndColourAgree_data();
    void nameAndColourAgree();
};

void TestPalette::nameAndColourAgree_data()
{
    QTest::addColumn<uint>("rgb");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("painted");

    QTest::newRow("opaque") << 0x3ba7ffu << 255 << u"#3ba7ff"_qs << QColor(59, 167, 255);
    QTest::newRow("black") << 0x000000u << 255 << u"#000000"_qs << QColor(0, 0, 0);
    QTest::newRow("white") << 0xffffffu << 255 << u"#ffffff"_qs << QColor(255, 255, 255);
    QTest::newRow("leading zero digits") << 0x0a0b0cu << 255 << u"#0a0b0c"_qs << QColor(10, 11, 12);
    QTest::newRow("translucent") << 0x1c1c1cu << 205 << u"rgba(28,28,28,205)"_qs
                                 << QColor(28, 28, 28, 205);
    QTest::newRow("translucent, one and three digits")
        << 0x00ff07u << 9 << u"rgba(0,255,7,9)"_qs << QColor(0, 255, 7, 9);
    QTest::newRow("transparent") << 0x646464u << 0 << u"rgba(100,100,100,0)"_qs
                                 << QColor(100, 100, 100, 0);
}

void TestPalette::nameAndColourAgree()
{
    QFETCH(uint, rgb);
    QFETCH(int, alpha);
    const Palette::Color color(rgb, alpha);
    QFETCH(QString, name);
    QFETCH(QColor, painted);
    QCOMPARE(QString(color.name()), name);
    QCOMPARE(QColor(color), painted);
    if (painted.alpha() == 255)
        QCOMPARE(QColor::fromString(name), painted);
}

QTEST_GUILESS_MAIN(TestPalette)
#include "test_palette.moc"
