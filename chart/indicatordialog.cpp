/*
 * Builds a settings form row by row and leaves the values in the widgets. Each add method creates
 * a field as a child of the dialog, which therefore owns it, and returns the pointer through which
 * the caller reads the result after OK. A colour has no input widget of its own, so a button
 * carries it as a dynamic property that setColorOf writes and colorOf reads.
 */
#include "chart/indicatordialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char *const colorProperty = "swatchColor";

} // namespace

IndicatorDialog::IndicatorDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    // The form takes its place above the buttons while still empty, so rows added later appear
    // over OK and Cancel.
    layout->addLayout(m_form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

IndicatorDialog::~IndicatorDialog() = default;

QSpinBox *IndicatorDialog::addInt(const QString &label, int low, int high, int value)
{
    auto *box = new QSpinBox(this);
    // The range comes before the value because setValue clamps to the range in force: under the
    // default maximum of 99, a value of 200 would become 99.
    box->setRange(low, high);
    box->setValue(value);
    box->setAccessibleName(label);
    m_form->addRow(label, box);
    return box;
}

QDoubleSpinBox *IndicatorDialog::addDouble(const QString &label, double low, double high,
                                           double value, int decimals, double step)
{
    auto *box = new QDoubleSpinBox(this);
    // Decimals come first because range and value are rounded to them: at the default of two,
    // 0.001 would become 0.
    box->setDecimals(decimals);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setValue(value);
    box->setAccessibleName(label);
    m_form->addRow(label, box);
    return box;
}

QComboBox *IndicatorDialog::addChoice(const QString &label, const QStringList &items, int current)
{
    auto *box = new QComboBox(this);
    box->addItems(items);
    // The index can only take effect once the items exist; -1 leaves nothing selected.
    box->setCurrentIndex(current);
    box->setAccessibleName(label);
    m_form->addRow(label, box);
    return box;
}

QPushButton *IndicatorDialog::addColor(const QString &label, const QColor &color)
{
    auto *swatch = new QPushButton(this);
    swatch->setFixedSize(60, 20);
    swatch->setAccessibleName(label);
    setColorOf(swatch, color);
    connect(swatch, &QPushButton::clicked, this, [this, swatch] {
        // The picker opens on the swatch's present colour, so a second click starts from the last
        // pick. Cancelling gives an invalid colour and keeps the old one.
        const QColor picked = QColorDialog::getColor(colorOf(swatch), this);
        if (picked.isValid())
            setColorOf(swatch, picked);
    });
    m_form->addRow(label, swatch);
    return swatch;
}

QColor IndicatorDialog::colorOf(const QPushButton *swatch)
{
    // A button that never went through setColorOf has no such property and yields an invalid
    // colour.
    return swatch->property(colorProperty).value<QColor>();
}

void IndicatorDialog::setColorOf(QPushButton *swatch, const QColor &color)
{
    // Stored value, visible background and accessible text must change together, so colours are
    // set only through here. The property keeps the full QColor, while name() leaves out any
    // alpha.
    swatch->setProperty(colorProperty, color);
    swatch->setStyleSheet(QStringLiteral("background:%1;").arg(color.name()));
    swatch->setAccessibleDescription(color.name());
}
