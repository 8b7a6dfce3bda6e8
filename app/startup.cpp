#include "app/startup.h"

#include "app/diagnosticlog.h"
#include "app/publicconfig.h"
#include "app/settingsstore.h"

#include <QApplication>
#include <QIcon>

namespace {

void setIdentity(QApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Terminal"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    app.setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    app.setLayoutDirection(Qt::LeftToRight);
}

} // namespace

int runTerminal(int &argc, char **argv, const StartupHooks &hooks)
{
    Q_UNUSED(hooks);
    qInstallMessageHandler(qtMessageHandler);
    appendLog(QStringLiteral("=== start ==="));

    QApplication app(argc, argv);
    setIdentity(app);

    const bool dark = SettingsStore::instance().settings().value(QStringLiteral("ui/theme")).toString()
                      == u"dark";
    appendLog(QStringLiteral("theme applied: %1").arg(dark ? u"dark" : u"light"));

    QApplication::setQuitOnLastWindowClosed(false);

    fetchPublicConfig();

    // The login dialog and the main window join here.
    return 0;
}
