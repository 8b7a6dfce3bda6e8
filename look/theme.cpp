#include "look/theme.h"

#include "base/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

struct PaletteColours
{
    QRgb window, windowText, base, alternateBase, text, button, buttonText, toolTipBase,
        toolTipText, highlight, highlightedText, link, placeholderText, disabledText;
};

QPalette buildPalette(const PaletteColours &c)
{
    // Roles not set here stay unresolved, so the style supplies them.
    QPalette p;
    p.setColor(QPalette::Window, QColor(c.window));
    p.setColor(QPalette::WindowText, QColor(c.windowText));
    p.setColor(QPalette::Base, QColor(c.base));
    p.setColor(QPalette::AlternateBase, QColor(c.alternateBase));
    p.setColor(QPalette::Text, QColor(c.text));
    p.setColor(QPalette::Button, QColor(c.button));
    p.setColor(QPalette::ButtonText, QColor(c.buttonText));
    p.setColor(QPalette::ToolTipBase, QColor(c.toolTipBase));
    p.setColor(QPalette::ToolTipText, QColor(c.toolTipText));
    p.setColor(QPalette::Highlight, QColor(c.highlight));
    p.setColor(QPalette::HighlightedText, QColor(c.highlightedText));
    p.setColor(QPalette::Link, QColor(c.link));
    p.setColor(QPalette::PlaceholderText, QColor(c.placeholderText));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(c.disabledText));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(c.disabledText));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(c.disabledText));
    return p;
}

QColor pick(QRgb dark, QRgb light)
{
    return QColor(isDarkTheme() ? dark : light);
}

QString readStyleSheet(bool dark)
{
    QFile file(dark ? QStringLiteral(":/theme-dark.qss") : QStringLiteral(":/theme-light.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

void applyTheme(QApplication *app)
{
    if (!app)
        return;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const bool dark = isDarkTheme();
    const QPalette palette = dark ? darkPalette() : lightPalette();
    QApplication::setPalette(palette);
    app->setStyleSheet(readStyleSheet(dark));

    // Windows already on screen keep their old colours until told otherwise.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        window->setPalette(palette);
        QStyle *style = window->style();
        style->unpolish(window);
        style->polish(window);
        window->update();
    }
}

bool isDarkTheme()
{
    return SettingsStore::instance().settings().value(QStringLiteral("ui/theme")).toString() ==
           u"dark";
}

void storeTheme(int mode)
{
    SettingsStore::instance().settings().setValue(
        QStringLiteral("ui/theme"), mode == 1 ? QStringLiteral("dark") : QStringLiteral("light"));
}

QPalette darkPalette()
{
    return buildPalette({0x2b2b2b, 0xdcdcdc, 0x1c1c1c, 0x1f1f1f, 0xdcdcdc, 0x3d3d3d, 0xdcdcdc,
                         0x252526, 0xdcdcdc, 0x094771, 0xffffff, 0x3ba7ff, 0x6d6d6d, 0x6d6d6d});
}

QPalette lightPalette()
{
    return buildPalette({0xf0f0f0, 0x1e1e1e, 0xffffff, 0xf6f7f9, 0x1e1e1e, 0xe1e1e1, 0x1e1e1e,
                         0xffffe1, 0x1e1e1e, 0xcce8ff, 0x000000, 0x0066cc, 0x9a9a9a, 0xa0a0a0});
}

QColor themeTextColor()
{
    return pick(0xdcdcdc, 0x1e1e1e);
}
QColor themeUpTickColor()
{
    return themeTickColors().up;
}
QColor themeDownTickColor()
{
    return themeTickColors().down;
}
QColor themeGainColor()
{
    return themeTickColors().gain;
}
TickColors themeTickColors()
{
    // One read of the setting for the three.
    if (isDarkTheme())
        return {QColor(0x3ba7ff), QColor(0xff4a4a), QColor(0x26d367)};
    return {QColor(0x0a63c2), QColor(0xcc2b2b), QColor(0x158f43)};
}
QColor themeIconColor()
{
    return pick(0xc8c8c8, 0x4a4a4a);
}
QColor themeMdiBackground()
{
    return pick(0x1a1a1a, 0x9fa6ad);
}
