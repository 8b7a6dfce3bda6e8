#pragma once

#include "net/userrecord.h"

#include <QDialog>
#include <QString>

#include <optional>

class ApiClient;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal login that start-up runs before the main window exists. Sends the login through
// its own REST client, shows the server's refusal in place, and on success accepts while
// keeping the login answer for the main window.
class LoginDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)

public:
    static constexpr int dialogWidth = 400;
    static constexpr int bannerHeight = 96;

    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // The answer of the successful login; none until then.
    std::optional<UserRecord> user() const { return m_user; }

    // Still reached through QDialog's own reject slot; not redeclared as a slot, so the dialog's
    // slot table holds its three login slots only.
    void reject() override;

private slots:
    void attemptLogin();
    void onLoginSucceeded(const UserRecord &user);
    void onLoginFailed(const QString &message);

private:
    void createApi();
    void setBusy(bool on);
    void showError(const QString &text);

    ApiClient *api = nullptr;
    QLineEdit *emailEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QCheckBox *rememberBox = nullptr;
    QPushButton *loginButton = nullptr;
    QLabel *errorLabel = nullptr;
    std::optional<UserRecord> m_user;
    QPushButton *cancelButton = nullptr;
};
