/*
 * Offers the looks of one drawing as checkable entries and reports each choice as a signal. The
 * constructor builds the submenus from its own copy of the record, which also decides the entries
 * that start checked. A chosen look goes through emitWith, which alters a fresh copy and emits it.
 * The stored record never changes, so a menu describes the drawing as it was when the menu was
 * built.
 */
#include "chart/drawingmenu.h"

#include "look/palette.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QPixmap>

#include <functional>
#include <iterator>

DrawingMenu::DrawingMenu(const DrawingRecord &record, QWidget *parent)
    : QMenu(parent), m_record(record)
{
    setAccessibleName(tr("Drawing"));
    addColors();
    addWidths();
    addStyles();
    if (m_record.toolType == DrawingTool::Fibonacci)
        addLevels();
    addSeparator();
    QAction *remove = addAction(tr("Delete"));
    connect(remove, &QAction::triggered, this, &DrawingMenu::deleteRequested);
}

// The change runs at once, before this returns, so callers' inner lambdas may capture locals by
// reference.
void DrawingMenu::emitWith(const std::function<void(DrawingRecord &)> &change)
{
    DrawingRecord record = m_record;
    change(record);
    emit restyled(record);
}

void DrawingMenu::addColors()
{
    QMenu *colors = addMenu(tr("Colour"));
    // An action group is exclusive by default, so one colour at most is checked. With a custom
    // colour outside the palette, none is.
    auto *group = new QActionGroup(colors);
    // Named as a reader would say them, in the palette's order.
    const QString names[] = {tr("Light Grey"), tr("Red"),    tr("Blue"),   tr("Green"),
                             tr("Yellow"),     tr("Orange"), tr("Purple"), tr("Black")};
    // Names and colours are paired by index, so a palette that grows or shrinks without this list
    // fails to compile.
    static_assert(std::size(names) == Palette::drawingChoices.size());
    for (std::size_t i = 0; i < Palette::drawingChoices.size(); ++i) {
        const Palette::Color &choice = Palette::drawingChoices.at(i);
        const QString name = QString(choice.name());
        QPixmap swatch(14, 14);
        swatch.fill(QColor(choice));
        QAction *entry = colors->addAction(QIcon(swatch), names[i]);
        entry->setToolTip(name);
        entry->setCheckable(true);
        // Case is ignored so that "#FF0000" and "#ff0000" count as the same colour.
        entry->setChecked(name.compare(m_record.color, Qt::CaseInsensitive) == 0);
        group->addAction(entry);
        // The name is captured by value because the slot runs long after this loop iteration has
        // ended.
        connect(entry, &QAction::triggered, this,
                [this, name] { emitWith([&name](DrawingRecord &r) { r.color = name; }); });
    }
    colors->addSeparator();
    QAction *custom = colors->addAction(tr("Custom Colour..."));
    connect(custom, &QAction::triggered, this, [this] {
        // The dialog is parented to the menu's parent, since the menu itself closes when an entry
        // is chosen.
        const QColor chosen = QColorDialog::getColor(QColor::fromString(m_record.color),
                                                     parentWidget(), tr("Drawing Colour"));
        // Cancelling the dialog returns an invalid colour, and then nothing is emitted.
        if (chosen.isValid())
            emitWith([&chosen](DrawingRecord &r) { r.color = chosen.name(); });
    });
}

void DrawingMenu::addWidths()
{
    QMenu *widths = addMenu(tr("Line Width"));
    auto *group = new QActionGroup(widths);
    for (int width = 1; width <= maxDrawingWidth; ++width) {
        QAction *entry = widths->addAction(tr("%1 px").arg(width));
        entry->setCheckable(true);
        entry->setChecked(width == m_record.width);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this,
                [this, width] { emitWith([width](DrawingRecord &r) { r.width = width; }); });
    }
}

void DrawingMenu::addStyles()
{
    QMenu *styles = addMenu(tr("Line Style"));
    auto *group = new QActionGroup(styles);
    const std::pair<QString, DrawingLineStyle> choices[] = {
        {tr("Solid"), DrawingLineStyle::Solid},
        {tr("Dashed"), DrawingLineStyle::Dashed},
        {tr("Dotted"), DrawingLineStyle::Dotted}};
    for (const auto &[text, style] : choices) {
        QAction *entry = styles->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(style == m_record.lineStyle);
        group->addAction(entry);
        // The init capture copies the structured binding into an ordinary variable, which the
        // inner lambda can capture in turn.
        connect(entry, &QAction::triggered, this, [this, style = style] {
            emitWith([style](DrawingRecord &r) { r.lineStyle = style; });
        });
    }
}

void DrawingMenu::addLevels()
{
    QMenu *levels = addMenu(tr("Levels"));
    for (std::size_t i = 0; i < fibonacciLevelRatios.size(); ++i) {
        // Level i is stored in bit i, so the third ratio (i = 2) has the value 4. A quint8 has
        // room for eight levels.
        const auto bit = static_cast<quint8>(1U << i);
        // Ratios are shown as percentages with one decimal: 0.618 becomes "61.8".
        QAction *entry =
            levels->addAction(QString::number(fibonacciLevelRatios.at(i) * 100, 'f', 1));
        entry->setCheckable(true);
        entry->setChecked(m_record.fibonacciLevels & bit);
        // Levels are independent, so there is no action group, and XOR flips just this one: with
        // levels 5 (bits 0 and 2), choosing bit 2 emits 1 and choosing bit 1 emits 7.
        connect(entry, &QAction::triggered, this,
                [this, bit] { emitWith([bit](DrawingRecord &r) { r.fibonacciLevels ^= bit; }); });
    }
}
