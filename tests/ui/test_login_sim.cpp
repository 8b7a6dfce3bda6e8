// The login dialog against the real simulator: the demo user gets in, a wrong password is
// refused with the server's text, and "Keep me signed in" decides what the credential store
// keeps.
#include "base/credentialstore.h"
#include "base/settingsstore.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"
#include "ui/logindialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

CredentialStore rememberedTokenStore()
{
    return CredentialStore(QStringLiteral("Korvane Terminal"),
                           u"session-token:" + SettingsStore::instance().settings().fileName());
}

} // namespace

class TestLoginSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoUserLogsIn_data();
    void demoUserLogsIn();
    void wrongPasswordRefused();
    void droppedAnswerGivesOneSession();

private:
    TestEnv m_env;
    SimProcess m_sim;
};

void TestLoginSim::initTestCase()
{
    QVERIFY2(m_sim.start(), qPrintable(m_sim.lastError()));
    SettingsStore::instance().setServerUrl(m_sim.baseUrl());
}

void TestLoginSim::demoUserLogsIn_data()
{
    // In this order: the second row must also forget what the first remembered.
    QTest::addColumn<bool>("remember");
    QTest::newRow("kept signed in") << true;
    QTest::newRow("not kept") << false;
}

void TestLoginSim::demoUserLogsIn()
{
    QFETCH(bool, remember);
    SettingsStore &store = SettingsStore::instance();
    store.setEmail(QString());
    store.setRemember(!remember);

    LoginDialog dialog;
    auto *email = dialog.findChild<QLineEdit *>(QStringLiteral("emailEdit"));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("rememberBox"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(email, u"  " + SimProcess::demoEmail() + u" ");
    QTest::keyClicks(password, SimProcess::demoPassword());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), remember);
    QTest::keyClick(password, Qt::Key_Enter);

    QVERIFY(accepted.wait(10000));
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    QVERIFY(dialog.user());
    const UserRecord user = *dialog.user();
    QCOMPARE(user.email, SimProcess::demoEmail());
    const QString token = user.token;
    QVERIFY(!token.isEmpty());
    QCOMPARE(store.token(), token);
    QCOMPARE(store.email(), SimProcess::demoEmail());
    QCOMPARE(store.remember(), remember);

    CredentialStore credentials = rememberedTokenStore();
    const std::optional<QString> kept = credentials.read();
    if (!credentials.available())
        QSKIP("no credential store on this session bus");
    if (remember)
        QCOMPARE(kept.value_or(QString()), token);
    else
        QVERIFY(!kept.has_value());
    // The settings never hold the token in the clear.
    const QStringList keys = store.settings().allKeys();
    for (const QString &key : keys)
        QVERIFY2(store.settings().value(key).toString() != token, qPrintable(key));
}

void TestLoginSim::wrongPasswordRefused()
{
    const QString tokenBefore = SettingsStore::instance().token();
    LoginDialog dialog;
    auto *email = dialog.findChild<QLineEdit *>(QStringLiteral("emailEdit"));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("errorLabel"));
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    email->setText(SimProcess::demoEmail());
    password->clear();
    QTest::keyClicks(password, QStringLiteral("not-the-password"));
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
    QCOMPARE(error->text(), QStringLiteral("Invalid email or password"));
    QCOMPARE(password->selectedText(), QStringLiteral("not-the-password"));
    QCOMPARE(QApplication::focusWidget(), password);
    QVERIFY(dialog.isVisible());
    QCOMPARE(SettingsStore::instance().token(), tokenBefore);
}

// The server logs in and the connection drops before the answer: the network layer sends the
// login again by itself. Its key makes the server answer the repeat with the first session
// instead of opening a second one.
void TestLoginSim::droppedAnswerGivesOneSession()
{
    QVERIFY(m_sim.control(QStringLiteral("drop_after"),
                          {{QStringLiteral("path"), QStringLiteral("/api/auth/login")},
                           {QStringLiteral("method"), QStringLiteral("POST")},
                           {QStringLiteral("count"), 1}}));
    const qsizetype logStart = m_sim.output().size();
    ApiClient api;
    QSignalSpy succeeded(&api, &ApiClient::loginSucceeded);
    QSignalSpy failed(&api, &ApiClient::loginFailed);
    api.login(SimProcess::demoEmail(), SimProcess::demoPassword());
    QTRY_VERIFY_WITH_TIMEOUT(succeeded.size() + failed.size() > 0, 20000);
    QCOMPARE(failed.size(), 0);
    const QString log = m_sim.output().mid(logStart);
    QVERIFY2(log.contains(u"POST /api/auth/login 200") && log.contains(u"dropped"),
             qPrintable(log));
    QVERIFY2(log.contains(u"(repeated key)"), qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("POST /api/auth/login 200")), 2);
    QCOMPARE(log.count(QStringLiteral("(repeated key)")), 1);
}

QTEST_MAIN(TestLoginSim)
#include "test_login_sim.moc"
