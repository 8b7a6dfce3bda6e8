#include "ui/desktopopener.h"

#include "base/diagnosticlog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>

namespace DesktopOpener {

bool open(const QUrl &url, const QString &what, QWidget *parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString target =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    appendLog(QStringLiteral("desktop could not open %1").arg(target));
    // Not modal: the trader may want the terminal while opening it by hand.
    auto *box = new QMessageBox(
        QMessageBox::Information, QCoreApplication::translate("DesktopOpener", "Korvane Terminal"),
        QCoreApplication::translate("DesktopOpener", "The desktop found no program to open %1.")
            .arg(what),
        QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("desktopOpenFailed"));
    box->setInformativeText(QCoreApplication::translate("DesktopOpener", "Open it by hand:") +
                            u'\n' + target);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

} // namespace DesktopOpener
