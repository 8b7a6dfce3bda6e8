#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

// The terminal's two looks. The choice is the "ui/theme" setting: dark exactly when it reads
// "dark", light otherwise. Mode numbers: 0 = light, 1 = dark.

// Applies "Fusion", the palette and the style sheet of the current theme to the whole
// application, and re-polishes the windows that are already open.
void applyTheme(QApplication *app);

bool isDarkTheme();

// Writes "dark" for mode 1 and "light" for any other mode; applies nothing.
void storeTheme(int mode);

QPalette darkPalette();
QPalette lightPalette();

// Colours that widgets paint themselves, read from the setting at each call.
QColor themeTextColor();
QColor themeUpTickColor();
QColor themeDownTickColor();
QColor themeGainColor();
QColor themeIconColor();
// The frame of the control that has the keyboard focus, where a widget draws it itself.
QColor themeFocusColor();
// The three price colours at once, for code that paints them for every price.
struct TickColors
{
    QColor up;
    QColor down;
    QColor gain;
};
TickColors themeTickColors();
QColor themeMdiBackground();
