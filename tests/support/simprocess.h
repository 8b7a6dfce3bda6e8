#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs the platform simulator (korvane-sim, path from KORVANE_SIM_BINARY) on a free loopback
// port with its own data folder, for tests that talk to a real server.
//
// Started as: --listen 127.0.0.1:<port> --data <own temporary dir> --seed 1 --control
// --pbkdf2-iterations 1000 (hashing kept cheap for sanitizer builds), plus the extra arguments;
// with KORVANE_SIM_PROFILE=lean in the environment also --lean (sim/README.md), while request()
// and the helpers built on it still get the full answers.
//
// Seeded data (see sim/README.md): the demo user demoEmail()/demoPassword() with five accounts
// in this order: wallet (isWallet, ACTIVE), a two-step challenge in phase 1 (ACTIVE, 50 000),
// a failed challenge (FAILED), a funded account (ACTIVE) and a demo account (type "DEMO").
// GET /api/accounts lists their ids. Twelve symbols: EURUSD GBPUSD USDJPY USDCHF AUDUSD USDCAD
// NZDUSD EURJPY GBPJPY XAUUSD US500 BTCUSD.
//
// Control actions, control(action, args) posts args to /control/<action>:
//   drop_feed      {"abort": bool = true}     cut every feed connection (abort) or close it
//                                             with code 1001 (abort false)
//   refuse_feed    {"ms": N}                  refuse new feed connections for N ms (close 1013)
//   fail_next      {"path": "/api/...", "status": 500, "body": <string|object|array>,
//                   "html": bool, "contentType": "...", "method": "GET", "count": 1,
//                   "delayMs": 0}             answer the next `count` requests whose path
//                                             starts with `path` with that status and body
//                                             (no body: {"message":"Injected failure"}, or a
//                                             small HTML page with html true)
//   delay_next     {"path", "ms", "method", "count"}  answer those requests normally after ms
//   drop_after     {"path": "/api/...", "method": "POST", "count": 1}  carry the next `count`
//                                             requests whose path starts with `path` (and
//                                             whose method matches, if given) out normally,
//                                             then abort the connection instead of answering
//   clear_faults   {}                         forget pending faults and the feed refusal
//   feed_raw       {"text": "..."}            send the text as one frame to every feed client
//   pause_prices / resume_prices {}           stop or restart the random walk
//   set_rate       {"perSecond": N}           price ticks per second (default 4)
//   set_price      {"symbol", "bid", "ask"?}  move a symbol at once (ask defaults to bid plus
//                                             its spread); runs triggers, SL/TP and account
//                                             rules and sends a price_update
//   set_market     {"symbol", "open": bool}   a closed market refuses orders ("Market closed")
//   add_user       {"email", "password"}      another user with the same five seeded accounts
//   set_account    {"accountId", "balance"?, "status"?}  overwrite an account
//   roll_day       {}                         UTC midnight now: swaps charged, daily loss
//                                             limits measured from the current balances
//   expire_tokens  {}                         every session token becomes invalid
//   status         {}                         {"feedClients", "paused", "perSecond", ...}
class SimProcess final
{
public:
    explicit SimProcess(QStringList extraArgs = {});
    ~SimProcess();
    Q_DISABLE_COPY_MOVE(SimProcess)

    bool start(int timeoutMs = 15000);
    void stop();
    void kill(); // SIGKILL, as a crash would end it
    bool restart();

    QString baseUrl() const;                     // "http://127.0.0.1:<port>" ("https" with --tls)
    QString feedUrl(const QString &token) const; // "ws://127.0.0.1:<port>/ws/terminal?token=..."
    quint16 port() const { return m_port; }
    QString dataDir() const { return m_dir.path(); }
    QString lastError() const { return m_error; }
    QString output() const;
    // Lines of a sanitizer report in the output so far (empty when clean); call after stop()
    // to include what the exit printed, such as leaks.
    QString sanitizerReport() const;
    int lastExitCode() const { return m_exitCode; } // of the last stop(); -1 when none yet

    static QString demoEmail() { return QStringLiteral("demo@korvane.test"); }
    static QString demoPassword() { return QStringLiteral("demo"); }

    // Blocking helpers for test set-up (local event loop, only this simulator's address; with
    // --tls among the extra arguments they use https and accept the self-signed certificate).
    QString login(const QString &email = demoEmail(), const QString &password = demoPassword());
    // Logs the demo user in and points the terminal's settings (server address, session token)
    // at this simulator, as a finished login would; the token, empty when the login failed.
    QString signInTerminal();
    struct Answer
    {
        int status = 0;
        QJsonDocument body;
        QByteArray raw;
    };
    // extraHeaders: more raw headers, such as {"Idempotency-Key", "..."}.
    Answer request(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                   const QString &token = {},
                   const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
    bool control(const QString &action, const QJsonObject &args = {});
    // The control action's answer, for actions that report something.
    Answer controlAnswer(const QString &action, const QJsonObject &args = {});

    // Convenience: the id of the demo user's n-th seeded account (0 wallet, 1 challenge,
    // 2 failed challenge, 3 funded, 4 demo); empty on failure.
    QString accountId(const QString &token, int index);
    // Convenience: places a 0.1-lot market BUY on EURUSD for the account, with extra's members
    // added or replaced; the answer's body (an "id" when it was placed).
    QJsonObject placeTrade(const QString &token, const QString &accountId,
                           const QJsonObject &extra = {});
    // The account's trades of one list: "open", "pending" or "history".
    QJsonArray trades(const QString &token, const QString &accountId, const char *list);

private:
    QStringList m_extraArgs;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    mutable QByteArray m_output;
    int m_exitCode = -1;
};
