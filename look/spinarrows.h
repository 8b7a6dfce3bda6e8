#pragma once

#include <QColor>
#include <QString>

// The 9 x 6 triangles that style sheets draw on spin boxes' up and down buttons, painted in a
// colour and saved as PNG files in the terminal's private temporary folder.
namespace SpinArrows {

// Paints one arrow and saves it under fileName: the file's full path, or empty when it could
// not be saved.
QString write(bool up, const QColor &color, const QString &fileName);

// The style sheet rules that give every spin box whole up and down buttons with arrows in the
// theme's text colour (dark or light); empty when the arrows could not be saved.
QString themeRules(bool dark);

} // namespace SpinArrows
