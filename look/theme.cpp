#include "look/theme.h"

#include "base/settingsstore.h"
#include "look/palette.h"
#include "look/spinarrows.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

QPalette buildPalette(const Palette::ThemeColors &c)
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

const Palette::ThemeColors &themeColors()
{
    return isDarkTheme() ? Palette::darkTheme : Palette::lightTheme;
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
    // The sheet, then whole spin-box buttons with arrows of the theme (files made now).
    const QString sheet = readStyleSheet(dark);
    app->setStyleSheet(sheet.isEmpty() ? sheet : sheet + SpinArrows::themeRules(dark));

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
    return buildPalette(Palette::darkTheme);
}

QPalette lightPalette()
{
    return buildPalette(Palette::lightTheme);
}

QColor themeTextColor()
{
    return themeColors().text;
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
    const Palette::ThemeColors &colors = themeColors();
    return {colors.upTick, colors.downTick, colors.gain};
}
QColor themeIconColor()
{
    return themeColors().icon;
}
QColor themeFocusColor()
{
    return themeColors().focus;
}

QColor themeMdiBackground()
{
    return themeColors().mdiBackground;
}
