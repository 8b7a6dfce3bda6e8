#include "httpfixturetest.h"

#include "base/settingsstore.h"

#include <QTest>

void HttpFixtureTest::startServer()
{
    m_server = std::make_unique<HttpFixture>();
    QVERIFY(m_server->listen());
    SettingsStore::instance().setServerUrl(m_server->baseUrl());
    SettingsStore::instance().setToken(QStringLiteral("token-1"));
    m_api = std::make_unique<ApiClient>();
}

void HttpFixtureTest::stopServer()
{
    m_api.reset();
    m_server.reset();
}
