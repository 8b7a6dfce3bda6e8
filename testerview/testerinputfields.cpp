/*
 * Builds an editable form from a list of declared inputs and reads it back as typed JSON values.
 * setDeclared() creates one widget for each input and keeps m_fields in step with m_declared,
 * index by index; values(), setValues() and field() all rely on that pairing. The type of the
 * declared value, not the text typed, decides which widget is made and how it is read.
 */
#include "testerview/testerinputfields.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace {

QString numberText(double value)
{
    // 15 significant digits hide binary rounding, so 0.1 appears as 0.1 and not as
    // 0.10000000000000001. The decimal point does not depend on the locale, which matches the
    // parsing in values().
    return QString::number(value, 'g', 15);
}

} // namespace

TesterInputFields::TesterInputFields(QWidget *parent) : QWidget(parent)
{
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    // The note stays in row 0 for the life of the form; setDeclared() removes rows from 1 on.
    m_form->addRow(m_note);
    setDeclared({});
}

TesterInputFields::~TesterInputFields() = default;

void TesterInputFields::setDeclared(const QList<TesterInput> &declared, const QString &error)
{
    // removeRow() also deletes the row's widgets, so the pointers in m_fields are dead from here
    // until the list is cleared.
    while (m_form->rowCount() > 1)
        m_form->removeRow(1);
    m_fields.clear();
    m_declared = declared;
    if (!error.isEmpty())
        m_note->setText(tr("The expert's inputs cannot be read: %1").arg(error));
    else if (declared.isEmpty())
        m_note->setText(tr("The expert declares no inputs."));
    else
        m_note->setText(QString());
    m_note->setVisible(!m_note->text().isEmpty());
    for (const TesterInput &input : declared) {
        QWidget *field = nullptr;
        if (input.value.isBool()) {
            auto *box = new QCheckBox(this);
            box->setChecked(input.value.toBool());
            field = box;
        } else {
            auto *edit = new QLineEdit(this);
            if (input.value.isDouble()) {
                auto *validator = new QDoubleValidator(edit);
                // The C locale makes the point the decimal sign on every system, as values()
                // expects.
                validator->setLocale(QLocale::c());
                validator->setNotation(QDoubleValidator::StandardNotation);
                edit->setValidator(validator);
                edit->setText(numberText(input.value.toDouble()));
            } else {
                edit->setText(input.value.toString());
            }
            field = edit;
        }
        field->setObjectName(QStringLiteral("input_") + input.name);
        field->setAccessibleName(tr("Input %1").arg(input.name));
        m_form->addRow(input.name, field);
        m_fields.append(field);
    }
}

// Stops at the first bad number and returns an empty list. A form without inputs returns the same,
// so the caller has to look at error, which is written only on failure and should start out empty.
QList<TesterInput> TesterInputFields::values(QString *error) const
{
    QList<TesterInput> values;
    for (qsizetype i = 0; i < m_declared.size(); ++i) {
        const TesterInput &input = m_declared.at(i);
        QWidget *field = m_fields.at(i);
        if (auto *box = qobject_cast<QCheckBox *>(field)) {
            values.append({input.name, QJsonValue(box->isChecked())});
            continue;
        }
        // The cast holds because setDeclared() creates nothing but check boxes and line edits.
        const QString text = static_cast<QLineEdit *>(field)->text().trimmed();
        // A text input stays text even when it looks like a number: "12" is returned as a string.
        if (!input.value.isDouble()) {
            values.append({input.name, QJsonValue(text)});
            continue;
        }
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(number)) {
            if (error)
                *error = tr("The input %1 needs a number").arg(input.name);
            return {};
        }
        values.append({input.name, QJsonValue(number)});
    }
    return values;
}

void TesterInputFields::setValues(const QList<TesterInput> &values)
{
    for (const TesterInput &value : values) {
        // For an unknown name this is nullptr, both casts fail and the value is skipped.
        QWidget *target = field(value.name);
        if (auto *box = qobject_cast<QCheckBox *>(target))
            box->setChecked(value.value.toBool());
        else if (auto *edit = qobject_cast<QLineEdit *>(target))
            edit->setText(value.value.isDouble() ? numberText(value.value.toDouble())
                                                 : value.value.toVariant().toString());
    }
}

// Compares names exactly; if two inputs share a name, the first one is found.
QWidget *TesterInputFields::field(const QString &name) const
{
    for (qsizetype i = 0; i < m_declared.size(); ++i)
        if (m_declared.at(i).name == name)
            return m_fields.at(i);
    return nullptr;
}
