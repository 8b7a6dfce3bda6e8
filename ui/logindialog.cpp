#include "ui/logindialog.h"

#include "base/settingsstore.h"
#include "look/brandimages.h"
#include "look/palette.h"
#include "net/apiclient.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    SettingsStore &store = SettingsStore::instance();

    createApi();
    emailEdit = new QLineEdit(store.email(), this);
    emailEdit->setPlaceholderText(tr("trader@example.com"));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    rememberBox = new QCheckBox(tr("Keep me signed in"), this);
    rememberBox->setChecked(store.remember());
    loginButton = new QPushButton(tr("Login"), this);
    loginButton->setDefault(true);
    loginButton->setAutoDefault(true);
    errorLabel = new QLabel(this);
    errorLabel->setWordWrap(true);
    // Server messages are shown as they are, never interpreted as markup.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setStyleSheet(u"color:" + Palette::offline.name() + u"; padding:0 24px;");
    errorLabel->hide();
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setAutoDefault(false);

    emailEdit->setObjectName(QStringLiteral("emailEdit"));
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    rememberBox->setObjectName(QStringLiteral("rememberBox"));
    loginButton->setObjectName(QStringLiteral("loginButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    errorLabel->setObjectName(QStringLiteral("errorLabel"));

    setWindowTitle(tr("Korvane Terminal"));
    setWindowIcon(appIcon());
    setModal(true);
    setFixedWidth(dialogWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);

    auto *banner = new QLabel(this);
    banner->setPixmap(brandBanner(dialogWidth, bannerHeight));
    banner->setFixedSize(dialogWidth, bannerHeight);
    layout->addWidget(banner);

    auto *form = new QFormLayout;
    form->setContentsMargins(24, 4, 24, 0);
    form->setSpacing(10);
    form->addRow(tr("Login:"), emailEdit);
    form->addRow(tr("Password:"), passwordEdit);
    form->addRow(QString(), rememberBox);
    layout->addLayout(form);

    layout->addWidget(errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 4, 24, 0);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(loginButton);
    layout->addLayout(buttons);

    // Tab follows the reading order: Cancel stands left of Login.
    setTabOrder(rememberBox, cancelButton);
    setTabOrder(cancelButton, loginButton);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(loginButton, &QPushButton::clicked, this, &LoginDialog::attemptLogin);

    if (emailEdit->text().isEmpty())
        emailEdit->setFocus();
    else
        passwordEdit->setFocus();
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::createApi()
{
    api = new ApiClient(this);
    connect(api, &ApiClient::loginSucceeded, this, &LoginDialog::onLoginSucceeded);
    connect(api, &ApiClient::loginFailed, this, &LoginDialog::onLoginFailed);
}

void LoginDialog::reject()
{
    // A login still under way is abandoned with its client, so that a late answer can neither
    // accept a cancelled dialog nor store a session token behind the user's back.
    delete api;
    createApi();
    setBusy(false);
    QDialog::reject();
}

void LoginDialog::attemptLogin()
{
    const QString email = emailEdit->text().trimmed();
    const QString password = passwordEdit->text();
    if (email.isEmpty() || password.isEmpty()) {
        setBusy(false);
        showError(tr("Please enter your login and password."));
        return;
    }
    // Stored before the request, whatever its outcome: the choice holds for the next start.
    SettingsStore::instance().setRemember(rememberBox->isChecked());
    errorLabel->hide();
    setBusy(true);
    api->login(email, password);
}

void LoginDialog::onLoginSucceeded(const UserRecord &user)
{
    m_user = user;
    accept();
}

void LoginDialog::onLoginFailed(const QString &message)
{
    setBusy(false);
    showError(message);
}

void LoginDialog::setBusy(bool on)
{
    emailEdit->setEnabled(!on);
    passwordEdit->setEnabled(!on);
    rememberBox->setEnabled(!on);
    loginButton->setEnabled(!on);
    loginButton->setText(on ? tr("Connecting...") : tr("Login"));
}

void LoginDialog::showError(const QString &text)
{
    errorLabel->setText(text);
    errorLabel->show();
    passwordEdit->setFocus();
    passwordEdit->selectAll();
}
