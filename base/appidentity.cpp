#include "base/appidentity.h"

#include <QCoreApplication>

namespace AppIdentity {

QString version()
{
    return QStringLiteral(KORVANE_VERSION);
}

QString desktopFileName()
{
    return QStringLiteral(KORVANE_DESKTOP_ID);
}

void apply()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Terminal"));
    QCoreApplication::setApplicationVersion(version());
}

} // namespace AppIdentity
