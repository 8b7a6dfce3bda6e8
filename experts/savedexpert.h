#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The expert a chart ran when the layout was saved, as the layout keeps it: the script's file
// name in the Experts folder and the account it traded on. Only a file of the Experts folder is
// kept, and only one is brought back, whatever the stored layout says.
struct SavedExpert
{
    QString fileName;  // "MA_Cross.js"
    QString accountId; // the account it ran on

    // The expert of the script at path running on accountId, or none when the script is not a
    // file of folder (nothing could bring it back) or there is no account.
    static std::optional<SavedExpert> of(const QString &path, const QString &accountId,
                                         const QString &folder);
    // Reads a stored entry; on a malformed one sets error to why, for the trader to read.
    static std::optional<SavedExpert> read(const QJsonValue &value, QString *error);
    QJsonObject toJson() const;

    // The expert's name, as its chart shows it: "MA_Cross".
    QString name() const;
    // The script's full path in folder.
    QString path(const QString &folder) const;

    bool operator==(const SavedExpert &) const = default;
};
