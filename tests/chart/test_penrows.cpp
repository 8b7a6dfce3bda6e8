// Pen rows against the painter's own lines: the same pixels for every pen style, length and
// start (at two device pixels per pixel, the same pixels doubled: a row stays one pixel high
// where a scaled pen would straddle two), and the same pixels when the row is filled part by
// part as when it is filled whole.

#include "chart/penrows.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

const QColor background(0x10, 0x20, 0x30);
const QColor ink(0xff, 0x4a, 0x4a);

QImage blank(qreal dpr)
{
    QImage image(QSize(160, 12) * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    return image;
}

} // namespace

class PenRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsPainterLine_data();
    void sameAsPainterLine();
};

void PenRowsTest::sameAsPainterLine_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<qreal>("dpr");
    const QList<std::pair<const char *, Qt::PenStyle>> styles{{"solid", Qt::SolidLine},
                                                              {"dash", Qt::DashLine},
                                                              {"dot", Qt::DotLine},
                                                              {"dash-dot", Qt::DashDotLine},
                                                              {"dash-dot-dot", Qt::DashDotDotLine}};
    for (const qreal dpr : {1.0, 2.0}) {
        for (const auto &[name, style] : styles)
            QTest::addRow("%s at %gx", name, dpr) << static_cast<int>(style) << dpr;
    }
}

void PenRowsTest::sameAsPainterLine()
{
    QFETCH(int, style);
    QFETCH(qreal, dpr);
    const auto penStyle = static_cast<Qt::PenStyle>(style);
    const PenRows rows(ink, penStyle);
    for (const int x1 : {0, 3, 17}) {
        for (int length = 1; length <= 130; length += 7) {
            const int x2 = x1 + length - 1;
            QImage line = blank(1.0);
            {
                QPainter painter(&line);
                painter.setPen(QPen(ink, 1, penStyle));
                painter.drawLine(x1, 5, x2, 5);
            }
            QImage expected = line.scaled(line.size() * dpr);
            expected.setDevicePixelRatio(dpr);
            QImage whole = blank(dpr);
            {
                QPainter painter(&whole);
                rows.fill(painter, x1, x2, 5);
            }
            QVERIFY2(whole == expected,
                     qPrintable(QStringLiteral("from %1, %2 pixels").arg(x1).arg(length)));
            // In pieces, as a repaint of a few columns at a time paints it.
            QImage pieces = blank(dpr);
            {
                QPainter painter(&pieces);
                for (int left = 0; left < 160; left += 11)
                    rows.fill(painter, x1, x2, 5, QRect(left, 0, 11, 12));
                rows.fill(painter, x1, x2, 5, QRect(0, 6, 160, 6)); // another row: nothing
            }
            QVERIFY2(
                pieces == expected,
                qPrintable(QStringLiteral("in pieces from %1, %2 pixels").arg(x1).arg(length)));
        }
    }
}

QTEST_MAIN(PenRowsTest)
#include "test_penrows.moc"
