#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One account of the user (an element of the accounts list), read once. A member that is
// missing or of another type reads as the JSON reads would: an empty text, false, 0, or the
// integer's default.
struct AccountRecord
{
    // The limits an account is held to, from its optional members "rules" {"dailyLossLimit",
    // "maxLoss", "profitTarget"} (amounts, never below 0), "dayStartBalance" (the base of the
    // daily limit) and "initialBalance" (the base of the total limit and of the target).
    struct Rules
    {
        double dailyLossLimit = 0; // 0: no daily limit
        double maxLoss = 0;        // 0: no total limit
        double profitTarget = 0;   // 0: no target
        double dayStartBalance = 0;
        double initialBalance = 0;
        bool operator==(const Rules &) const = default;
    };

    QString id;
    QString type; // "DEMO" marks a demo account
    bool isWallet = false;
    bool isFunded = false;
    QString planName;  // "Plan" "name"
    int planSteps = 1; // "Plan" "steps"
    int phase = 1;
    double balance = 0;
    QString status;   // "ACTIVE" for a tradable account
    QString currency; // as sent, may be empty
    // Empty without a "rules" object, or with one that sets no limit above 0.
    std::optional<Rules> rules;

    // "Real", "Demo", or the plan name with " — Funded" / " — Challenge" / " — Challenge p/s".
    QString label() const;

    bool operator==(const AccountRecord &) const = default;

    static AccountRecord read(const QJsonObject &account);
    static QList<AccountRecord> readAll(const QJsonArray &accounts);
};
