// Widget behaviour of the login dialog, driven by keys and clicks, against a local HTTP
// fixture for the answers (refusal, 2xx without token, silence) and a closed port.
#include "base/settingsstore.h"
#include "httpfixture.h"
#include "testenv.h"
#include "ui/logindialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString missingFields = QStringLiteral("Please enter your login and password.");

struct Parts
{
    QLineEdit *email;
    QLineEdit *password;
    QCheckBox *remember;
    QPushButton *login;
    QPushButton *cancel;
    QLabel *error;
};

Parts partsOf(LoginDialog &dialog)
{
    Parts p{dialog.findChild<QLineEdit *>(QStringLiteral("emailEdit")),
            dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit")),
            dialog.findChild<QCheckBox *>(QStringLiteral("rememberBox")),
            dialog.findChild<QPushButton *>(QStringLiteral("loginButton")),
            dialog.findChild<QPushButton *>(QStringLiteral("cancelButton")),
            dialog.findChild<QLabel *>(QStringLiteral("errorLabel"))};
    Q_ASSERT(p.email && p.password && p.remember && p.login && p.cancel && p.error);
    return p;
}

bool showAndActivate(QDialog &dialog)
{
    dialog.show();
    return QTest::qWaitForWindowActive(&dialog);
}

void verifyIdle(const Parts &p)
{
    QVERIFY(p.email->isEnabled());
    QVERIFY(p.password->isEnabled());
    QVERIFY(p.remember->isEnabled());
    QVERIFY(p.login->isEnabled());
    QCOMPARE(p.login->text(), QStringLiteral("Login"));
}

void verifyBusy(const Parts &p)
{
    QVERIFY(!p.email->isEnabled());
    QVERIFY(!p.password->isEnabled());
    QVERIFY(!p.remember->isEnabled());
    QVERIFY(!p.login->isEnabled());
    QCOMPARE(p.login->text(), QStringLiteral("Connecting..."));
    QVERIFY(p.cancel->isEnabled());
}

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void initialState_data();
    void initialState();
    void emptyFieldsSendNothing_data();
    void emptyFieldsSendNothing();
    void enterSendsTrimmedEmailAndUntrimmedPassword();
    void failureShownInPlace_data();
    void failureShownInPlace();
    void cancelWhileBusyRejects_data();
    void cancelWhileBusyRejects();
    void keysOnly();
    void slotTable();
    void looksRight();

private:
    TestEnv m_env;
    HttpFixture m_server;
};

void TestLoginDialog::init()
{
    if (!m_server.port())
        QVERIFY(m_server.listen());
    SettingsStore &store = SettingsStore::instance();
    store.setServerUrl(m_server.baseUrl());
    store.settings().remove(QStringLiteral("auth/email"));
    store.settings().remove(QStringLiteral("auth/remember"));
}

void TestLoginDialog::initialState_data()
{
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QVariant>("storedRemember");
    QTest::addColumn<bool>("rememberChecked");
    QTest::addColumn<QString>("focused");
    QTest::newRow("first start") << QString() << QVariant() << true << "emailEdit";
    QTest::newRow("known user") << "trader@example.com" << QVariant(true) << true << "passwordEdit";
    QTest::newRow("not remembered")
        << "trader@example.com" << QVariant(false) << false << "passwordEdit";
}

void TestLoginDialog::initialState()
{
    QFETCH(QString, storedEmail);
    QFETCH(QVariant, storedRemember);
    QFETCH(bool, rememberChecked);
    QFETCH(QString, focused);
    SettingsStore &store = SettingsStore::instance();
    if (!storedEmail.isEmpty())
        store.setEmail(storedEmail);
    if (storedRemember.isValid())
        store.setRemember(storedRemember.toBool());

    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Korvane Terminal"));
    QVERIFY(dialog.isModal());
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(p.email->text(), storedEmail);
    QVERIFY(!p.email->placeholderText().isEmpty());
    QVERIFY(p.password->text().isEmpty());
    QCOMPARE(p.password->echoMode(), QLineEdit::Password);
    QCOMPARE(p.remember->text(), QStringLiteral("Keep me signed in"));
    QCOMPARE(p.remember->isChecked(), rememberChecked);
    QVERIFY(p.login->isDefault());
    QVERIFY(!p.cancel->autoDefault());
    QVERIFY(!p.error->isVisible());

    QVERIFY(showAndActivate(dialog));
    QCOMPARE(dialog.width(), 400);
    QCOMPARE(dialog.minimumWidth(), 400);
    QCOMPARE(dialog.maximumWidth(), 400);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    verifyIdle(p);
}

void TestLoginDialog::emptyFieldsSendNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("no email") << QString() << "secret";
    QTest::newRow("blank email") << "   "
                                 << "secret";
    QTest::newRow("no password") << "trader@example.com" << QString();
}

void TestLoginDialog::emptyFieldsSendNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    SettingsStore::instance().setRemember(true);
    const qsizetype before = m_server.requests().size();

    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QVERIFY(showAndActivate(dialog));
    QTest::keyClicks(p.email, email);
    QTest::keyClicks(p.password, password);
    p.remember->setChecked(false);
    QTest::mouseClick(p.login, Qt::LeftButton);

    QVERIFY(p.error->isVisible());
    QCOMPARE(p.error->text(), missingFields);
    QCOMPARE(QApplication::focusWidget(), p.password);
    QCOMPARE(p.password->selectedText(), password);
    verifyIdle(p);
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), before);
    // Nothing was attempted, so the check box is not stored either.
    QVERIFY(SettingsStore::instance().remember());
    QVERIFY(dialog.isVisible());
}

void TestLoginDialog::enterSendsTrimmedEmailAndUntrimmedPassword()
{
    m_server.answer("/api/auth/login",
                    HttpFixture::reply(401, R"({"message":"Invalid email or password"})"));
    SettingsStore::instance().setRemember(true);
    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QVERIFY(showAndActivate(dialog));
    QTest::keyClicks(p.email, QStringLiteral("  trader@example.com  "));
    QTest::keyClick(p.email, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.password);
    QTest::keyClicks(p.password, QStringLiteral("   "));
    // Unticked by mouse, then the login fails: the unticked state still holds next time.
    QTest::mouseClick(p.remember, Qt::LeftButton, {}, QPoint(8, p.remember->height() / 2));
    QVERIFY(!p.remember->isChecked());
    const qsizetype before = m_server.requests().size();
    QTest::keyClick(p.password, Qt::Key_Return);

    verifyBusy(p);
    QVERIFY(!SettingsStore::instance().remember());
    QTRY_VERIFY(p.error->isVisible());
    QCOMPARE(p.error->text(), QStringLiteral("Invalid email or password"));
    verifyIdle(p);

    QCOMPARE(m_server.requests().size(), before + 1);
    const HttpFixture::Request &sent = m_server.requests().last();
    QCOMPARE(sent.target, QByteArray("/api/auth/login"));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    QCOMPARE(body.value(QLatin1String("email")).toString(), QStringLiteral("trader@example.com"));
    QCOMPARE(body.value(QLatin1String("password")).toString(), QStringLiteral("   "));

    // Typing replaces the password; the e-mail keeps its text.
    QCOMPARE(p.email->text(), QStringLiteral("  trader@example.com  "));
    QCOMPARE(p.password->text(), QStringLiteral("   "));
    QCOMPARE(p.password->selectedText(), QStringLiteral("   "));
    QCOMPARE(QApplication::focusWidget(), p.password);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!dialog.user());
}

void TestLoginDialog::failureShownInPlace_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2xx without token")
        << 200 << QByteArray("{}") << false << "Unexpected server response";
    QTest::newRow("2xx message wins") << 200 << QByteArray(R"({"message":"ok"})") << false << "ok";
    QTest::newRow("server markup shown as text")
        << 403 << QByteArray(R"({"message":"<b>Locked</b>"})") << false << "<b>Locked</b>";
    QTest::newRow("network failure") << 0 << QByteArray() << true << "Connection refused";
}

void TestLoginDialog::failureShownInPlace()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, closedPort);
    QFETCH(QString, expected);
    if (closedPort)
        SettingsStore::instance().setServerUrl(
            QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    else
        m_server.answer("/api/auth/login", HttpFixture::reply(status, body));
    const QString tokenBefore = SettingsStore::instance().token();

    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QVERIFY(showAndActivate(dialog));
    QTest::keyClicks(p.email, QStringLiteral("trader@example.com"));
    QTest::keyClicks(p.password, QStringLiteral("pw"));
    QTest::mouseClick(p.login, Qt::LeftButton);
    QTRY_VERIFY(p.error->isVisible());
    QCOMPARE(p.error->text(), expected);
    QCOMPARE(p.error->textFormat(), Qt::PlainText);
    QCOMPARE(p.password->selectedText(), QStringLiteral("pw"));
    verifyIdle(p);
    QVERIFY(dialog.isVisible());
    QCOMPARE(SettingsStore::instance().token(), tokenBefore);

    // A second attempt goes out at once: no lock-out.
    if (!closedPort) {
        const qsizetype before = m_server.requests().size();
        QTest::keyClick(p.password, Qt::Key_Enter);
        QTRY_COMPARE(m_server.requests().size(), before + 1);
        QTRY_VERIFY(p.login->isEnabled());
    }
}

void TestLoginDialog::cancelWhileBusyRejects_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel clicked") << false;
    QTest::newRow("Escape pressed") << true;
}

void TestLoginDialog::cancelWhileBusyRejects()
{
    QFETCH(bool, escape);
    HttpFixture::Answer silent;
    silent.silent = true;
    m_server.answer("/api/auth/login", silent);
    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(p.email, QStringLiteral("trader@example.com"));
    QTest::keyClicks(p.password, QStringLiteral("pw"));
    QTest::mouseClick(p.login, Qt::LeftButton);
    verifyBusy(p);
    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(p.cancel, Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.user());
    // Rejecting left the fields usable for the next time the dialog is shown.
    verifyIdle(p);
}

// Without a mouse: type, Tab from field to field, Space ticks the box, Enter logs in from any
// of them, Escape gives up.
void TestLoginDialog::keysOnly()
{
    SettingsStore::instance().setEmail(QString());
    SettingsStore::instance().setRemember(true);
    m_server.answer("/api/auth/login",
                    HttpFixture::reply(401, R"({"message":"Invalid email or password"})"));
    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QVERIFY(showAndActivate(dialog));
    QCOMPARE(QApplication::focusWidget(), p.email);
    QTest::keyClicks(p.email, QStringLiteral("trader@example.test"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.password);
    QTest::keyClicks(p.password, QStringLiteral("secret"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.remember);
    QTest::keyClick(p.remember, Qt::Key_Space);
    QVERIFY(!p.remember->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.cancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.login);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), p.remember);
    const qsizetype sent = m_server.requests().size();
    QTest::keyClick(p.remember, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(p.error->isVisible(), 5000);
    QCOMPARE(m_server.requests().size(), sent + 1);
    QCOMPARE(QJsonDocument::fromJson(m_server.requests().last().body)
                 .object()
                 .value(QLatin1String("email"))
                 .toString(),
             QStringLiteral("trader@example.test"));
    // The refusal leaves the focus in the password, ready for a new one.
    QCOMPARE(QApplication::focusWidget(), p.password);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
}

void TestLoginDialog::slotTable()
{
    LoginDialog dialog;
    const QMetaObject *meta = dialog.metaObject();
    QStringList slotNames;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(meta->method(i).methodSignature());
    }
    QCOMPARE(slotNames, (QStringList{QStringLiteral("attemptLogin()"),
                                     QStringLiteral("onLoginSucceeded(UserRecord)"),
                                     QStringLiteral("onLoginFailed(QString)")}));
}

void TestLoginDialog::looksRight()
{
    SettingsStore::instance().setEmail(QStringLiteral("trader@example.com"));
    LoginDialog dialog;
    const Parts p = partsOf(dialog);
    QVERIFY(showAndActivate(dialog));
    QTest::keyClicks(p.password, QStringLiteral("x"));
    p.password->clear();
    QTest::mouseClick(p.login, Qt::LeftButton);
    const QImage shot = dialog.grab().toImage();
    QCOMPARE(shot.width(), 400);
    // The banner spans the full width at the top: its navy background in both upper corners.
    QCOMPARE(shot.pixelColor(2, 2), QColor(0x0b, 0x12, 0x20));
    QCOMPARE(shot.pixelColor(397, 93), QColor(0x0b, 0x12, 0x20));
    // Fields sit inside the 24-pixel side margins.
    QVERIFY(p.email->geometry().left() > 24);
    QVERIFY(p.email->geometry().right() <= 400 - 24);
    QVERIFY(p.error->geometry().top() > p.remember->geometry().bottom());
    QVERIFY(p.login->geometry().top() > p.error->geometry().bottom());
    QVERIFY(p.cancel->geometry().right() < p.login->geometry().left());
    const QByteArray grabDir = qgetenv("KORVANE_GRAB_DIR");
    if (!grabDir.isEmpty())
        QVERIFY(shot.save(QString::fromLocal8Bit(grabDir) + u"/logindialog.png"));
}

QTEST_MAIN(TestLoginDialog)
#include "test_logindialog.moc"
