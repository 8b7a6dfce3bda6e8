#pragma once

#include "httpfixture.h"
#include "net/apiclient.h"

#include <QObject>

#include <memory>

// The base of the suites that drive a dialog whose requests go to an HttpFixture: the
// terminal's settings point at the server with the session token "token-1", and m_api is the
// client the dialog borrows. A step that goes wrong fails the running test.
class HttpFixtureTest : public QObject
{
    Q_DISABLE_COPY_MOVE(HttpFixtureTest)

protected:
    HttpFixtureTest() = default;

    // A new server and client.
    void startServer();
    // The client goes before the server it talks to.
    void stopServer();

    std::unique_ptr<HttpFixture> m_server;
    std::unique_ptr<ApiClient> m_api;
};
