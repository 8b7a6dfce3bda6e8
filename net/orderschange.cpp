#include "net/orderschange.h"

OrdersChange OrdersChange::read(const QJsonObject &event)
{
    return {event.value(QLatin1String("accountId")).toString(),
            event.value(QLatin1String("filled")).toBool(),
            event.value(QLatin1String("closeReason")).toString()};
}
