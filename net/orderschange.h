#pragma once

#include <QJsonObject>
#include <QString>

// The feed's "orders_changed": some order or position of the user changed.
struct OrdersChange
{
    QString accountId;
    bool filled = false; // a pending order was filled
    // Empty when the change is no close; "SL" and "TP" for a stop-loss or take-profit hit.
    QString closeReason;

    static OrdersChange read(const QJsonObject &event);
};
