#pragma once

#include "base/credentialstore.h"

#include <QDateTime>
#include <QSettings>
#include <QString>

// The one accessor of the per-user settings store (organization "Korvane", application
// "Terminal", native format) and of the in-memory session token. The remembered token lives in
// the platform's credential store, never in the settings.
class SettingsStore final
{
public:
    // The process-wide store, created on first use (safe against concurrent first use).
    static SettingsStore &instance();

    // Builds a store over the user's settings (the remembered token is read on first use). Besides
    // instance(), only tests create one, to watch what creation does.
    SettingsStore();
    Q_DISABLE_COPY_MOVE(SettingsStore)

    // The normalised server address from which every network address is built.
    QString serverUrl() const;
    // The raw "auth/serverUrl" value, or the default when absent.
    QString storedServerUrl() const;
    void setServerUrl(const QString &url);

    QString email() const;
    void setEmail(const QString &email);

    bool remember() const;
    void setRemember(bool on);

    // A token remembered by an earlier run is read from the credential store the first time
    // it is asked for, so that start-up does not wait on the keyring before the login dialog.
    QString token() const;
    // Sets the session token and remembers it (when "auth/remember" is on) or forgets any
    // remembered one.
    void setToken(const QString &token);

    // Expert Advisors: the longest a script call may run before it is interrupted
    // ("experts/handlerBudgetMs", 1000), and the most orders one expert may send within a
    // window ("experts/orderLimit" orders within "experts/orderLimitSeconds", 10 within 60).
    // Values that do not read as a number in range give the default.
    int expertHandlerBudgetMs() const;
    int expertOrderLimit() const;
    int expertOrderWindowSeconds() const;
    // Each expert runs in a process of its own: at most "experts/memoryLimitMb" of memory
    // (512), "experts/cpuSharePercent" of one processor's time (50), and
    // "experts/linesPerSecond" Print, Alert and console lines shown per second (50).
    int expertMemoryLimitMb() const;
    int expertCpuSharePercent() const;
    int expertLinesPerSecond() const;

    // The rule guard: an order without a stop on an account with a daily loss limit is asked
    // about when a move of fewer pips than "trading/noStopQuestionPips" (25; 0: never) would
    // use up the day's remaining loss; "trading/oneClickNoStopQuestion" (true) asks one-click
    // orders the same.
    int noStopQuestionPips() const;
    bool oneClickNoStopQuestion() const;
    void setOneClickNoStopQuestion(bool on);

    // The normalised address of the platform's web site, which serves the update feed
    // ("updates/webUrl", else the build's default).
    QString webUrl() const;
    void setWebUrl(const QString &url);

    // The update channel the trader chose besides the default one ("updates/channel", for
    // example "beta"); empty: the default channel only.
    QString updateChannel() const;

    // When the daily automatic update check last ran ("updates/lastCheck", UTC); invalid when
    // it never did or the stored value does not read as a time.
    QDateTime lastUpdateCheck() const;
    void setLastUpdateCheck(const QDateTime &when);

    // The raw settings object, for the keys other subsystems own.
    QSettings &settings() { return m_settings; }

    static QString defaultServerUrl();
    static QString defaultWebUrl();
    // Trimmed, without trailing slashes, "https://" prepended when neither scheme is present.
    static QString normaliseServerUrl(const QString &raw);

private:
    QSettings m_settings;
    mutable CredentialStore m_credentials;
    mutable QString m_token;
    mutable bool m_tokenLoaded = false;
};
