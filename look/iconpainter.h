#pragma once

#include <QColor>
#include <QIcon>

// Icons painted in code on a transparent 16 x 16 canvas. Each call paints a new icon; the
// neutral stroke is themeIconColor() at the moment of the call, so icons painted before a
// theme switch keep their old colour, unless they are made with themedIcon().

QIcon iconNewChart();
QIcon iconNewOrder();
QIcon iconMarketWatch();
QIcon iconNavigator();
QIcon iconToolbox();
QIcon iconDepth();
// Two looks: a stopped switch (off) and a running one (on, for a checked button).
QIcon iconAlgoTrading();
QIcon iconAutoScroll();
QIcon iconChartShift();
QIcon iconCandles();
QIcon iconBars();
QIcon iconLine();
QIcon iconIndicators();
QIcon iconCursor();
QIcon iconCrosshair();
QIcon iconHLine();
QIcon iconVLine();
QIcon iconTrendLine();
// An outlined box with a handle on two opposite corners: the Rectangle tool.
QIcon iconRectangle();
// The letter "A".
QIcon iconText();
QIcon iconZoomIn();
QIcon iconZoomOut();
QIcon iconRefresh();
QIcon iconInfo();
QIcon iconExperts();
QIcon iconTickChart();
QIcon iconTile();
QIcon iconCascade();

// Market Watch tick arrows in the given fill colour.
QIcon arrowUpIcon(const QColor &color);
QIcon arrowDownIcon(const QColor &color);

// The icon of a painter above that paints itself again in the stroke colour of the theme in
// force, so a theme switch shows in menus and toolbars without new icons.
QIcon themedIcon(QIcon (*paint)());
