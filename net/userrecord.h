#pragma once

#include <QJsonObject>
#include <QString>

// The answer of a successful login: the session's token and the user's e-mail.
struct UserRecord
{
    QString token;
    QString email;

    static UserRecord read(const QJsonObject &answer);
};
