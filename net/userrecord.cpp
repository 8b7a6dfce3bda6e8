#include "net/userrecord.h"

UserRecord UserRecord::read(const QJsonObject &answer)
{
    return {answer.value(QLatin1String("token")).toString(),
            answer.value(QLatin1String("email")).toString()};
}
