#include "offlinewindowtest.h"

#include "base/settingsstore.h"

#include <QJsonArray>
#include <QSettings>
#include <QTest>

OfflineWindowTest::OfflineWindowTest()
{
    SettingsStore::instance().setServerUrl(
        QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
}

void OfflineWindowTest::openWindow(QSize size)
{
    m_window.reset();
    QSettings &settings = SettingsStore::instance().settings();
    for (const char *key : {"window/geometry", "window/state", "charts/layout"})
        settings.remove(QString::fromLatin1(key));
    m_window = std::make_unique<MainWindow>();
    if (size.isValid())
        m_window->resize(size);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

QJsonObject OfflineWindowTest::helloWith(const QStringList &names)
{
    QJsonArray symbols;
    for (const QString &name : names)
        symbols.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("digits"), 5}});
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")},
                       {QStringLiteral("symbols"), symbols},
                       {QStringLiteral("prices"), QJsonObject{}}};
}
