#include "simwindowtest.h"

#include "net/userrecord.h"

#include <QJsonObject>
#include <QTest>

void SimWindowTest::startSimulator()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    QVERIFY(!m_token.isEmpty());
}

QString SimWindowTest::accountId(int index)
{
    return m_sim->accountId(m_token, index);
}

void SimWindowTest::stopSimulator()
{
    m_window.reset();
    m_sim.reset();
}

void SimWindowTest::buildWindow()
{
    m_window = std::make_unique<MainWindow>();
}

void SimWindowTest::signIn()
{
    m_window->setUser(UserRecord::read(QJsonObject{
        {QStringLiteral("token"), m_token}, {QStringLiteral("email"), SimProcess::demoEmail()}}));
}

void SimWindowTest::startSession(int timeoutMs)
{
    buildWindow();
    signIn();
    if (m_account.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->currentAccountId().isEmpty(), timeoutMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(m_window->currentAccountId(), m_account, timeoutMs);
}
