#pragma once

#include "experts/testersettings.h"

#include <QList>
#include <QString>
#include <QWidget>

class QFormLayout;
class QLabel;

// The inputs an expert declares, one field each: a check box for a true or false input, a
// text field for a number or a text. The fields start at the declared values.
class TesterInputFields final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterInputFields)

public:
    explicit TesterInputFields(QWidget *parent = nullptr);
    ~TesterInputFields() override;

    // Replaces the fields; error: why the declaration could not be read, shown instead.
    void setDeclared(const QList<TesterInput> &declared, const QString &error = QString());
    const QList<TesterInput> &declared() const { return m_declared; }
    // The fields' values in declared order; a number field that holds no number is an error.
    QList<TesterInput> values(QString *error) const;
    // Sets the fields of the inputs named; others keep their values.
    void setValues(const QList<TesterInput> &values);
    // The field of an input, nullptr when none is declared by that name.
    QWidget *field(const QString &name) const;

private:
    QFormLayout *m_form = nullptr;
    QLabel *m_note = nullptr;
    QList<TesterInput> m_declared;
    QList<QWidget *> m_fields;
};
