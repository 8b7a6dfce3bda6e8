#include "look/spinarrows.h"

#include "base/privatetemp.h"
#include "look/palette.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace SpinArrows {

QString write(bool up, const QColor &color, const QString &fileName)
{
    QImage image(9, 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QPointF upArrow[] = {{4.5, 0.5}, {8.5, 5.5}, {0.5, 5.5}};
        const QPointF downArrow[] = {{0.5, 0.5}, {8.5, 0.5}, {4.5, 5.5}};
        painter.drawPolygon(up ? upArrow : downArrow, 3);
    }
    // The private folder, not the shared temporary one: nobody else can plant a file or a
    // link under this name.
    QFile file;
    if (!PrivateTemp::open(file, fileName, QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    if (!image.save(&file, "PNG"))
        return {};
    file.close();
    // Asked after the open: a planted link moves the run to a fresh private folder.
    return PrivateTemp::path(fileName);
}

QString themeRules(bool dark)
{
    // A file per theme: a style sheet's image is cached by its path.
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const Palette::ThemeColors &colors = dark ? Palette::darkTheme : Palette::lightTheme;
    const QColor text = colors.spinArrow;
    const QLatin1String frame = colors.spinButtonEdge.name();
    const QString up = write(true, text, u"korvane_spin_up_" + theme + u".png");
    const QString down = write(false, text, u"korvane_spin_down_" + theme + u".png");
    if (up.isEmpty() || down.isEmpty())
        return {};
    // The buttons sit on the border, outside the field's padding, a whole 16 pixels wide.
    return QStringLiteral(
               "\nQSpinBox, QDoubleSpinBox { padding-right: 18px; }"
               "\nQSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; "
               "subcontrol-position: top right; width: 16px; border-left: 1px solid %3; }"
               "\nQSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: "
               "border; subcontrol-position: bottom right; width: 16px; border-left: 1px solid "
               "%3; }"
               "\nQSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(\"%1\"); width: 9px; "
               "height: 6px; }"
               "\nQSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(\"%2\"); width: "
               "9px; height: 6px; }\n")
        .arg(up, down, frame);
}

} // namespace SpinArrows
