#include "chart/chartpropertiesdialog.h"

#include "look/palette.h"
#include "market/chartsettings.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

ChartWidget::Colors fromNames(const ChartSettings::ColorNames &names)
{
    ChartWidget::Colors colors;
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        colors.role(role) = QColor(names.at(static_cast<size_t>(role)));
    return colors;
}

} // namespace

ChartPropertiesDialog::ChartPropertiesDialog(const QString &symbol,
                                             const ChartWidget::Colors &colors, QWidget *parent)
    : QDialog(parent), m_colors(colors)
{
    setWindowTitle(tr("Chart Properties — %1").arg(symbol));
    auto *form = new QFormLayout(this);
    const QString labels[] = {tr("Background"),  tr("Grid"),       tr("Axis text"), tr("Up / bull"),
                              tr("Down / bear"), tr("Line chart"), tr("Volume")};
    for (int role = 0; role < ChartSettings::roleCount; ++role) {
        auto *swatch = new QPushButton(this);
        swatch->setFixedSize(60, 20);
        // A button without text: the screen reader reads the role and the colour instead.
        swatch->setAccessibleName(labels[role]);
        connect(swatch, &QPushButton::clicked, this, [this, role] { pickColor(role); });
        form->addRow(labels[role], swatch);
        m_swatches.append(swatch);
        updateSwatch(role);
    }

    auto *presets = new QHBoxLayout;
    m_defaultPreset = new QPushButton(tr("Green on Black"), this);
    m_blackWhitePreset = new QPushButton(tr("Black/White"), this);
    connect(m_defaultPreset, &QPushButton::clicked, this,
            [this] { setWorkingColors(fromNames(ChartSettings::defaultColors())); });
    connect(m_blackWhitePreset, &QPushButton::clicked, this,
            [this] { setWorkingColors(fromNames(ChartSettings::blackWhiteColors())); });
    presets->addWidget(m_defaultPreset);
    presets->addWidget(m_blackWhitePreset);
    form->addRow(tr("Presets:"), presets);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

ChartPropertiesDialog::~ChartPropertiesDialog() = default;

void ChartPropertiesDialog::pickColor(int role)
{
    const QColor picked = QColorDialog::getColor(m_colors.role(role), this);
    if (!picked.isValid())
        return;
    m_colors.role(role) = picked;
    updateSwatch(role);
}

void ChartPropertiesDialog::setWorkingColors(const ChartWidget::Colors &colors)
{
    m_colors = colors;
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        updateSwatch(role);
}

void ChartPropertiesDialog::updateSwatch(int role)
{
    const QString name = m_colors.role(role).name();
    QPushButton *swatch = m_swatches.at(role);
    // The focus: a frame in the text colour, seen on any swatch colour against the usual one.
    swatch->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:1px solid %2;}"
                       "QPushButton:focus{border:2px solid palette(window-text);}")
            .arg(name, Palette::swatchBorder.name()));
    swatch->setAccessibleDescription(name);
    swatch->setToolTip(name);
}
