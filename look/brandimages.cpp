#include "look/brandimages.h"

#include "look/palette.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace {

constexpr QRgb kBackground = Palette::brandBackground.rgba();
constexpr QRgb kGradientStart = Palette::brandGradientStart.rgba();
constexpr QRgb kGradientEnd = Palette::brandGradientEnd.rgba();
constexpr QRgb kSubtitleGrey = Palette::brandSubtitle.rgba();
constexpr QRgb kFrameGrey = Palette::brandFrame.rgba();

QString tr(const char *text)
{
    return QCoreApplication::translate("BrandImages", text);
}

} // namespace

QPixmap brandBanner(int width, int height)
{
    const int w = qMax(1, width);
    const int h = qMax(1, height);
    QPixmap pixmap(w, h);
    pixmap.fill(QColor(kBackground));

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const double side = 0.78 * h;
    const double logoX = 0.14 * h;
    const double logoY = (h - side) / 2.0;
    const QRect logoRect(qRound(logoX), qRound(logoY), qRound(side), qRound(side));
    const QPixmap &logo = logoPixmap();
    if (!logo.isNull() && !logoRect.isEmpty()) {
        // A smooth scale first: drawing 920 pixels into 75 with bilinear sampling alone aliases.
        p.drawPixmap(logoRect.topLeft(),
                     logo.scaled(logoRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    const double x = logoX + side + 0.16 * h;
    const double columnWidth = w - x;

    QFont wordmarkFont(QStringLiteral("Segoe UI"));
    wordmarkFont.setWeight(QFont::Bold);
    wordmarkFont.setPixelSize(qMax(1, static_cast<int>(0.34 * h)));
    QLinearGradient gradient(QPointF(x, 0), QPointF(0.95 * w, 0));
    gradient.setColorAt(0, QColor(kGradientStart));
    gradient.setColorAt(1, QColor(kGradientEnd));
    QPen wordmarkPen(QBrush(gradient), 0, Qt::SolidLine);
    wordmarkPen.setCosmetic(true);
    p.setFont(wordmarkFont);
    p.setPen(wordmarkPen);
    p.drawText(QRectF(x, 0, columnWidth, 0.62 * h), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Korvane"));

    QFont subtitleFont(QStringLiteral("Segoe UI"));
    subtitleFont.setWeight(QFont::Normal);
    subtitleFont.setPixelSize(qMax(1, static_cast<int>(0.16 * h)));
    subtitleFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(subtitleFont);
    p.setPen(QColor(kSubtitleGrey));
    p.drawText(QRectF(x + 2, 0.62 * h, columnWidth, 0.38 * h), Qt::AlignLeft | Qt::AlignTop,
               tr("DESKTOP TERMINAL"));
    return pixmap;
}

QPixmap splashPixmap()
{
    QPixmap pixmap(480, 280);
    pixmap.fill(QColor(kBackground));

    QPainter p(&pixmap);
    p.drawPixmap(0, 45, brandBanner(480, 150));

    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(kSubtitleGrey));
    p.drawText(QRect(0, 234, 480, 20), Qt::AlignCenter,
               tr("Version %1 — loading...").arg(QCoreApplication::applicationVersion()));

    p.setPen(QColor(kFrameGrey));
    p.drawRect(0, 0, 479, 279);
    return pixmap;
}

const QPixmap &logoPixmap()
{
    // Never freed: the pixmap must outlive every window, including those torn down at exit.
    static const QPixmap *logo = new QPixmap(QStringLiteral(":/logo.png"));
    return *logo;
}

QIcon appIcon()
{
    // One drawing per size the desktop asks for (":/icons/<size>.png", made from the logo), so
    // title bars, the tray and menus get a sharp icon instead of the large logo scaled down.
    static const QIcon *icon = [] {
        auto *built = new QIcon;
        for (const int side : {16, 32, 48, 64, 128, 256})
            built->addFile(QStringLiteral(":/icons/%1.png").arg(side), QSize(side, side));
        return built;
    }();
    return *icon;
}
