#include "experts/savedexpert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>

namespace {

const QString keyFile = QStringLiteral("file");
const QString keyAccount = QStringLiteral("account");

QString tr(const char *text)
{
    return QCoreApplication::translate("SavedExpert", text);
}

// A plain "*.js" name: no folder, nothing that climbs out of the Experts folder.
bool isScriptName(const QString &name)
{
    return name.size() > 3 && name.size() <= 255 && name.endsWith(QLatin1String(".js")) &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.') &&
           !name.contains(QChar(0));
}

} // namespace

std::optional<SavedExpert> SavedExpert::of(const QString &path, const QString &accountId,
                                           const QString &folder)
{
    const QFileInfo info(path);
    if (accountId.isEmpty() || !isScriptName(info.fileName()) ||
        QDir::cleanPath(info.absolutePath()) !=
            QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return std::nullopt;
    return SavedExpert{info.fileName(), accountId};
}

std::optional<SavedExpert> SavedExpert::read(const QJsonValue &value, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(tr("the entry is not an object"));
    const QJsonObject entry = value.toObject();
    const QString fileName = entry.value(keyFile).toString();
    const QString accountId = entry.value(keyAccount).toString();
    if (!isScriptName(fileName))
        return fail(
            tr("\"%1\" is not the name of a script in the Experts folder").arg(fileName.left(80)));
    if (accountId.isEmpty() || accountId.size() > 200)
        return fail(tr("it names no account"));
    return SavedExpert{fileName, accountId};
}

QJsonObject SavedExpert::toJson() const
{
    return QJsonObject{{keyFile, fileName}, {keyAccount, accountId}};
}

QString SavedExpert::name() const
{
    return QFileInfo(fileName).completeBaseName();
}

QString SavedExpert::path(const QString &folder) const
{
    return QDir(folder).filePath(fileName);
}
