#pragma once

#include <QJsonObject>
#include <QString>

// The feed's "account_update": an account's status changed.
struct AccountUpdate
{
    QString accountId;
    QString status; // as in the account record: "ACTIVE", "FAILED", "PASSED", ...

    static AccountUpdate read(const QJsonObject &event);
};
