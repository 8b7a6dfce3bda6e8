#include "net/accountrecord.h"

#include "net/records.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Records", text);
}

std::optional<AccountRecord::Rules> readRules(const QJsonObject &account)
{
    const QJsonValue value = account.value(QLatin1String("rules"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject rules = value.toObject();
    AccountRecord::Rules r;
    r.dailyLossLimit = std::max(0.0, jsonNumber(rules.value(QLatin1String("dailyLossLimit"))));
    r.maxLoss = std::max(0.0, jsonNumber(rules.value(QLatin1String("maxLoss"))));
    r.profitTarget = std::max(0.0, jsonNumber(rules.value(QLatin1String("profitTarget"))));
    if (!(r.dailyLossLimit > 0) && !(r.maxLoss > 0) && !(r.profitTarget > 0))
        return std::nullopt;
    r.dayStartBalance = jsonNumber(account.value(QLatin1String("dayStartBalance")));
    r.initialBalance = jsonNumber(account.value(QLatin1String("initialBalance")));
    return r;
}

} // namespace

AccountRecord AccountRecord::read(const QJsonObject &account)
{
    AccountRecord record;
    record.id = account.value(QLatin1String("id")).toString();
    record.type = account.value(QLatin1String("type")).toString();
    record.isWallet = account.value(QLatin1String("isWallet")).toBool();
    record.isFunded = account.value(QLatin1String("isFunded")).toBool();
    const QJsonObject plan = account.value(QLatin1String("Plan")).toObject();
    record.planName = plan.value(QLatin1String("name")).toString();
    record.planSteps = jsonInt(plan.value(QLatin1String("steps")), 1);
    record.phase = jsonInt(account.value(QLatin1String("phase")), 1);
    record.balance = jsonNumber(account.value(QLatin1String("balance")));
    record.status = account.value(QLatin1String("status")).toString();
    record.currency = account.value(QLatin1String("currency")).toString();
    record.rules = readRules(account);
    return record;
}

QList<AccountRecord> AccountRecord::readAll(const QJsonArray &accounts)
{
    QList<AccountRecord> records;
    records.reserve(accounts.size());
    for (const QJsonValue value : accounts)
        records.append(read(value.toObject()));
    return records;
}

QString AccountRecord::label() const
{
    if (isWallet)
        return tr("Real");
    if (type == u"DEMO")
        return tr("Demo");
    const QString name = planName.isEmpty() ? tr("Account") : planName;
    if (isFunded)
        return name + tr(" — Funded");
    if (planSteps < 2)
        return name + tr(" — Challenge");
    return name + tr(" — Challenge %1/%2").arg(std::min(phase, planSteps)).arg(planSteps);
}
