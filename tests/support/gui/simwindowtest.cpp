#include "simwindowtest.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "net/userrecord.h"
#include "session/sessionmodel.h"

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

ChartWindow *SimWindowTest::openChart(const QString &symbol)
{
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    if (!QTest::qWaitFor([this, &symbol] { return m_window->session()->hasSymbol(symbol); }, 10000))
        return nullptr;
    ChartWindow *chart = nullptr;
    auto find = [&] {
        m_window->openChart(symbol);
        chart = m_window->activeChart();
        return chart && chart->symbol() == symbol;
    };
    if (!QTest::qWaitFor(find, 10000))
        return nullptr;
    if (!QTest::qWaitFor([chart] { return chart->chart()->candles().size() > 40; }, 10000))
        return nullptr;
    return chart;
}
