#include "look/brandimages.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

namespace {

constexpr QRgb kNavy = 0x0b1220;

QImage toImage(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

bool isNavy(QRgb pixel)
{
    return (pixel & 0xffffff) == kNavy;
}

// Bounding box of the pixels inside `area` that differ from the navy background.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isNavy(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Bounding box of the logo's visible (not fully transparent) pixels.
QRectF logoInk()
{
    const QImage logo = logoPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect box;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            if (qAlpha(logo.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
        }
    }
    return QRectF(box);
}

} // namespace

class TestBrandImages : public QObject
{
    Q_OBJECT

private slots:
    void logoIsSharedAndLoadedOnce();
    void bannerLayout_data();
    void bannerLayout();
    void splashCard();
    void splashVersionLine();

private:
    TestEnv m_env;
};

void TestBrandImages::logoIsSharedAndLoadedOnce()
{
    const QPixmap &logo = logoPixmap();
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.width(), logo.height());
    QVERIFY(logo.hasAlphaChannel());
    const qint64 key = logo.cacheKey();
    brandBanner(400, 96);
    splashPixmap();
    QCOMPARE(&logoPixmap(), &logo);
    QCOMPARE(logoPixmap().cacheKey(), key);

    const QIcon icon = appIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(appIcon().cacheKey(), icon.cacheKey());
    // Every size has a drawing of its own, which is what the window and the tray get; the
    // small ones are not the large logo scaled at run time.
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(side, side)),
                 qPrintable(QString::number(side)));
        const QImage drawn = icon.pixmap(QSize(side, side))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(drawn.size(), QSize(side, side));
        QCOMPARE(drawn, QImage(QStringLiteral(":/icons/%1.png").arg(side))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestBrandImages::bannerLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("logoSide");

    QTest::newRow("splash") << 480 << 150 << 117;
    QTest::newRow("login") << 400 << 96 << 75;
    QTest::newRow("about") << 360 << 90 << 70;
}

void TestBrandImages::bannerLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, logoSide);

    const QImage banner = toImage(brandBanner(width, height));
    QCOMPARE(banner.size(), QSize(width, height));
    for (QPoint corner :
         {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1)})
        QVERIFY(isNavy(banner.pixel(corner)));

    // The logo: a square of 0.78 h at 0.14 h from the left, centred vertically.
    const double h = height;
    const double scale = logoSide / static_cast<double>(logoPixmap().width());
    const QRectF ink = logoInk();
    const QPointF origin(qRound(0.14 * h), qRound((h - 0.78 * h) / 2));
    const QRectF expected(origin + ink.topLeft() * scale, ink.size() * scale);
    const int textX = static_cast<int>(1.08 * h);
    const QRect logoBox = inkBox(banner, QRect(0, 0, textX, height));
    QVERIFY2(qAbs(logoBox.left() - expected.left()) <= 2 &&
                 qAbs(logoBox.top() - expected.top()) <= 2 &&
                 qAbs(logoBox.right() + 1 - expected.right()) <= 2 &&
                 qAbs(logoBox.bottom() + 1 - expected.bottom()) <= 2,
             qPrintable(QStringLiteral("logo at %1,%2 %3x%4")
                            .arg(logoBox.x())
                            .arg(logoBox.y())
                            .arg(logoBox.width())
                            .arg(logoBox.height())));

    // Wordmark above 62 % of the height, subtitle below, both right of the text column's edge.
    const int split = static_cast<int>(0.62 * h);
    const QRect wordmark = inkBox(banner, QRect(textX - 4, 0, width - textX + 4, split));
    const QRect subtitle =
        inkBox(banner, QRect(textX - 4, split, width - textX + 4, height - split));
    QVERIFY(!wordmark.isEmpty());
    QVERIFY(!subtitle.isEmpty());
    QVERIFY2(wordmark.left() >= textX - 1, qPrintable(QString::number(wordmark.left())));
    QVERIFY2(subtitle.left() >= textX + 1, qPrintable(QString::number(subtitle.left())));
    // Letter heights follow the font's pixel sizes: 0.34 h and 0.16 h.
    QVERIFY2(wordmark.height() >= 0.34 * h * 0.6 && wordmark.height() <= 0.34 * h,
             qPrintable(QString::number(wordmark.height())));
    QVERIFY2(subtitle.height() >= 0.16 * h * 0.55 && subtitle.height() <= 0.16 * h,
             qPrintable(QString::number(subtitle.height())));
    QVERIFY(subtitle.width() > wordmark.width());

    // Teal at the wordmark's start turning to blue; a grey subtitle.
    auto strongest = [&banner](const QRect &box, int column) {
        QRgb best = kNavy;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const QRgb p = banner.pixel(column, y);
            if (qGray(p) > qGray(best))
                best = p;
        }
        return QColor(best);
    };
    const QColor first = strongest(wordmark, wordmark.left() + 1);
    const QColor last = strongest(wordmark, wordmark.right() - 1);
    QVERIFY2(first.green() > first.blue() && first.green() > first.red() + 80,
             qPrintable(first.name()));
    QVERIFY2(last.blue() > last.green(), qPrintable(last.name()));
    QVERIFY(last.green() < first.green());
    for (int x = subtitle.left(); x <= subtitle.right(); ++x) {
        const QColor c = strongest(subtitle, x);
        QVERIFY2(c.blue() <= 0xa6 + 2 && c.red() <= 0x8a + 2, qPrintable(c.name()));
    }
}

void TestBrandImages::splashCard()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    const QImage card = toImage(splashPixmap());
    QCOMPARE(card.size(), QSize(480, 280));
    for (int x = 0; x < 480; ++x) {
        QCOMPARE(card.pixel(x, 0) & 0xffffff, 0x454545u);
        QCOMPARE(card.pixel(x, 279) & 0xffffff, 0x454545u);
    }
    for (int y = 0; y < 280; ++y) {
        QCOMPARE(card.pixel(0, y) & 0xffffff, 0x454545u);
        QCOMPARE(card.pixel(479, y) & 0xffffff, 0x454545u);
    }
    QVERIFY(isNavy(card.pixel(1, 1)));

    // The banner of 480 x 150 sits at y = 45, identical to one painted alone.
    const QImage banner = toImage(brandBanner(480, 150));
    for (int y = 0; y < 150; y += 7) {
        for (int x = 1; x < 479; x += 3)
            QCOMPARE(card.pixel(x, 45 + y), banner.pixel(x, y));
    }
    // Nothing but navy between the banner and the version line.
    QVERIFY(inkBox(card, QRect(1, 196, 478, 36)).isEmpty());
}

void TestBrandImages::splashVersionLine()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("12.34.56"));
    const QImage withVersion = toImage(splashPixmap());
    QCoreApplication::setApplicationVersion(QString());
    const QImage without = toImage(splashPixmap());

    // Only the version band (y 234 to 253) changes, and its text stays centred.
    const QRect band(1, 234, 478, 20);
    QCOMPARE(withVersion.copy(0, 0, 480, 234), without.copy(0, 0, 480, 234));
    QCOMPARE(withVersion.copy(0, 254, 480, 26), without.copy(0, 254, 480, 26));
    const QRect longer = inkBox(withVersion, band);
    const QRect shorter = inkBox(without, band);
    QVERIFY(!shorter.isEmpty());
    QVERIFY(longer.width() > shorter.width() + 20);
    QVERIFY2(
        qAbs(longer.center().x() - 240) <= 2 && qAbs(shorter.center().x() - 240) <= 2,
        qPrintable(QStringLiteral("%1 %2").arg(longer.center().x()).arg(shorter.center().x())));
    QVERIFY(longer.top() >= 234 && longer.bottom() <= 253);
}

QTEST_MAIN(TestBrandImages)
#include "test_brandimages.moc"
