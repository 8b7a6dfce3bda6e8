#include "tester/testerinputs.h"

namespace TesterInputs {

Declared parse(const QString &)
{
    return {};
}

QString apply(const QString &source, const QList<TesterInput> &, QString *)
{
    return source;
}

} // namespace TesterInputs
