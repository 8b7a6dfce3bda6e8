#pragma once

#include "net/accountrecord.h"
#include "net/accountupdate.h"
#include "net/feedhello.h"
#include "net/orderschange.h"
#include "net/symbolrecord.h"
#include "net/tradeprofit.h"
#include "net/traderecord.h"
#include "net/userrecord.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ApiClient;

// The state of one logged-in session, without any widget: the user, the accounts and the
// active one, the symbols, the open, pending and closed trades of the active account, the
// floating profit of each position, the used margin and the account summary. It loads the lists
// through the session's REST client and reloads them on the feed's events; the main window, the
// panes and the charts read it and follow its signals.
//
// Each list (accounts, positions with their pending orders, history) has at most one request
// under way: a reload asked for meanwhile is carried out once, after that answer. An answer for
// an account that is no longer active, or older than one already shown, is dropped.
class SessionModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionModel)

public:
    explicit SessionModel(ApiClient *api, QObject *parent = nullptr);
    ~SessionModel() override;

    void setUser(const UserRecord &user);
    UserRecord user() const { return m_user; }

    // The accounts in the order the server listed them.
    const QList<AccountRecord> &accounts() const { return m_accounts; }
    // The account with that id; none for an empty id or one not in the list.
    std::optional<AccountRecord> accountById(const QString &id) const;
    QString activeAccountId() const { return m_activeAccountId; }
    std::optional<AccountRecord> activeAccount() const { return accountById(m_activeAccountId); }
    // The account a fresh list selects when none was active before: the first that is no
    // wallet and whose status is exactly "ACTIVE", else the first; -1 for an empty list.
    static int defaultAccountIndex(const QList<AccountRecord> &accounts);

    // The hello's symbols as received (nameless ones too), and its records by name.
    const QList<SymbolRecord> &symbols() const { return m_symbols; }
    bool hasSymbols() const { return !m_symbolMap.isEmpty(); }
    bool hasSymbol(const QString &name) const { return m_symbolMap.contains(name); }
    // The record of a symbol; for an unknown name a record without members (5 digits).
    SymbolRecord symbol(const QString &name) const { return m_symbolMap.value(name); }
    // Price decimals of a symbol, 5 when unknown.
    int symbolDigits(const QString &name) const;
    QHash<QString, int> digitsBySymbol() const { return m_digits; }
    // Names in case-sensitive ascending order.
    QStringList symbolNames() const;
    // Records in the platform's order ("sortOrder", then name).
    QList<SymbolRecord> sortedSymbols() const;

    // The active account's open positions, pending orders and closed trades, each in the
    // order the server listed them.
    const QList<TradeRecord> &openTrades() const { return m_openTrades; }
    const QList<TradeRecord> &pendingTrades() const { return m_pendingTrades; }
    const QList<TradeRecord> &history() const { return m_history; }
    // The open position or pending order with that id; none for an empty id.
    std::optional<TradeRecord> tradeById(const QString &id) const;
    QHash<QString, double> profitByTrade() const { return m_pnlById; }
    double usedMargin() const { return m_usedMargin; }

    // The account summary of the active account; all 0 while hasSummary() is false (no active
    // account in the list).
    bool hasSummary() const { return m_hasSummary; }
    double balance() const { return m_balance; }
    double equity() const { return m_balance + m_profit; }
    double margin() const { return m_usedMargin; }
    double freeMargin() const { return equity() - m_usedMargin; }
    double profit() const { return m_profit; }

    bool feedConnected() const { return m_feedConnected; }
    int latencyMs() const { return m_latencyMs; } // -1: not measured

    // The server refused the session's token; until the next login nothing will succeed.
    bool sessionExpired() const { return m_sessionExpired; }

    // True while a list request is under way or a reload is still to follow.
    bool loading() const;

public slots:
    void refreshAccounts();
    void refreshOpenTrades();
    void refreshHistory();
    void refreshAll();
    // Makes the account active and reloads its trades, also when it already was; an empty id
    // does nothing.
    void selectAccount(const QString &id);

    void onHello(const FeedHello &hello);
    void onTradesUpdated(const QList<TradeProfit> &rows);
    void onOrdersChanged(const OrdersChange &event);
    void onAccountUpdated(const AccountUpdate &event);
    void onFeedConnected();
    void onFeedDisconnected();
    void onLatencyChanged(int ms);
    // A request was answered 401. Each failing request of an expired session reports one; the
    // model takes only the first (sessionExpired()) until setUser() starts a new session.
    void onUnauthorized();

signals:
    // Once per session: the owner writes the line and closes the feed.
    void sessionExpiredChanged();
    void symbolsChanged();
    void accountsChanged();
    void activeAccountChanged(const QString &accountId);
    // The open and pending lists of the active account were replaced.
    void tradesChanged();
    void historyChanged();
    // One position's floating profit moved (a trades update of the active account).
    void tradeProfitChanged(const QString &tradeId, double profit);
    void summaryChanged();
    void connectionChanged();
    // A list could not be loaded; the previous one stays. Not emitted for an expired session,
    // which the REST client reports once by itself.
    void accountsLoadFailed(const QString &error);
    void openTradesLoadFailed(const QString &error);

private:
    // One list's requests: the number of the newest, whether it is under way and whether a
    // reload waits for it. Only the newest request's answer is applied.
    struct Requests
    {
        int sent = 0;
        bool busy = false;
        bool again = false;
    };
    // Starts a request unless one is under way, in which case one reload is queued.
    static bool begin(Requests &requests);
    static bool isCurrent(const Requests &requests, int n)
    {
        return requests.busy && n == requests.sent;
    }
    // Ends request n when it is the current one (false otherwise) and says whether a queued
    // reload is due.
    static bool finish(Requests &requests, int n, bool *reloadDue);

    void loadAccounts();
    void loadOpenTrades();
    void loadHistory();
    void onAccounts(int n, const QJsonDocument &document, const QString &error);
    void onOpenTrades(int n, const QString &accountId, const QJsonDocument &document,
                      const QString &error);
    void onPendingTrades(int n, const QString &accountId, const QList<TradeRecord> &open,
                         const QJsonDocument &document, const QString &error);
    void onHistory(int n, const QString &accountId, const QJsonDocument &document,
                   const QString &error);
    void updateSummary();
    void resetRequests();

    QPointer<ApiClient> m_api;

    UserRecord m_user;
    QList<AccountRecord> m_accounts;
    QString m_activeAccountId;
    QList<SymbolRecord> m_symbols;
    QHash<QString, SymbolRecord> m_symbolMap;
    QHash<QString, int> m_digits;
    QList<TradeRecord> m_openTrades;
    QList<TradeRecord> m_pendingTrades;
    QList<TradeRecord> m_history;
    QHash<QString, double> m_pnlById;
    double m_usedMargin = 0;
    bool m_hasSummary = false;
    double m_balance = 0;
    double m_profit = 0;
    bool m_feedConnected = false;
    int m_latencyMs = -1;
    bool m_sessionExpired = false;

    Requests m_accountRequests;
    Requests m_tradeRequests;
    Requests m_historyRequests;
};
