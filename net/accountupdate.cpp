#include "net/accountupdate.h"

AccountUpdate AccountUpdate::read(const QJsonObject &event)
{
    return {event.value(QLatin1String("accountId")).toString(),
            event.value(QLatin1String("status")).toString()};
}
