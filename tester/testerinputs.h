#pragma once

#include "experts/testersettings.h"

#include <QList>
#include <QString>

// The inputs an expert declares: a top-level `var Inputs = { fast: 10, slow: 30 };` whose
// members are numbers, true, false or quoted texts. Read without running the script.
namespace TesterInputs {

struct Declared
{
    QList<TesterInput> inputs;
    qsizetype begin = -1; // the object literal's place in the source, braces included
    qsizetype end = -1;
    QString error; // a declaration that could not be read
};

// No declaration gives no inputs and no error.
Declared parse(const QString &source);
// The source with the declared object replaced by the declared inputs overridden by the given
// ones; an error names an input the script does not declare or a value of another type.
QString apply(const QString &source, const QList<TesterInput> &overrides, QString *error);

} // namespace TesterInputs
