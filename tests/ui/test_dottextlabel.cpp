// The status dot labels: which rich texts are painted as a dot and a plain text, what that
// text reads, and that the dot comes out in its colour with the text beside it.

#include "ui/dottextlabel.h"

#include <QImage>
#include <QTest>

class DotTextLabelTest : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void paintsTheDotInItsColour();
};

void DotTextLabelTest::split_data()
{
    QTest::addColumn<QString>("rich");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("text");
    const QString dot = QStringLiteral("<span style='color:#26d367'>\u25cf</span>");
    QTest::newRow("traffic") << dot + u" 12 / 3 Kb"_qs << true << u"#26d367"_qs << u" 12 / 3 Kb"_qs;
    QTest::newRow("escaped address")
        << dot + u" Connected — http://a&amp;b/&lt;x&gt;&quot;"_qs << true << u"#26d367"_qs
        << u" Connected — http://a&b/<x>\""_qs;
    QTest::newRow("other entity") << dot + u" a&nbsp;b"_qs << false << QString() << QString();
    QTest::newRow("markup after the dot")
        << dot + u" <b>x</b>"_qs << false << QString() << QString();
    QTest::newRow("no colour") << u"<span style='color:nope'>\u25cf</span> x"_qs << false
                               << QString() << QString();
    QTest::newRow("plain") << u"12 / 3 Kb"_qs << false << QString() << QString();
    QTest::newRow("unclosed") << u"<span style='color:#26d367'>x"_qs << false << QString()
                              << QString();
}

void DotTextLabelTest::split()
{
    QFETCH(QString, rich);
    QFETCH(bool, valid);
    QFETCH(QString, colour);
    QFETCH(QString, text);
    const DotTextLabel::Parts parts = DotTextLabel::split(rich);
    QCOMPARE(parts.valid, valid);
    if (valid) {
        QCOMPARE(parts.dot, QColor(colour));
        QCOMPARE(parts.text, text);
    }
}

void DotTextLabelTest::paintsTheDotInItsColour()
{
    // Where the pixels of a colour are in a label's picture, and how many.
    const auto find = [](QLabel &label, const QColor &colour) {
        const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect where;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == colour)
                    where |= QRect(x, y, 1, 1);
        return where;
    };
    const QString text = u"<span style='color:#26d367'>\u25cf</span> 12 / 3 Kb"_qs;
    const QColor green(0x26, 0xd3, 0x67);
    DotTextLabel label;
    label.setTextFormat(Qt::RichText);
    label.resize(160, 24);
    label.setText(text);
    const QRect dot = find(label, green);
    QVERIFY(dot.width() > 2 && dot.height() > 2);
    // Where the label's own rich text puts it, give or take a pixel or two.
    QLabel rich;
    rich.setTextFormat(Qt::RichText);
    rich.resize(label.size());
    rich.setText(text);
    const QRect expected = find(rich, green);
    QVERIFY2(std::abs(dot.left() - expected.left()) <= 2 &&
                 std::abs(dot.top() - expected.top()) <= 2,
             qPrintable(QStringLiteral("dot at %1,%2, the label's at %3,%4")
                            .arg(dot.left())
                            .arg(dot.top())
                            .arg(expected.left())
                            .arg(expected.top())));
    label.setText(u"<span style='color:#ff6b6b'>\u25cf</span> 12 / 3 Kb"_qs);
    QVERIFY(find(label, green).isEmpty());
    QVERIFY(!find(label, QColor(0xff, 0x6b, 0x6b)).isEmpty());
}

QTEST_MAIN(DotTextLabelTest)
#include "test_dottextlabel.moc"
