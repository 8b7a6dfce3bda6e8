#include "session/sessionmodel.h"

#include "net/apiclient.h"
#include "net/apipaths.h"

#include <QJsonDocument>

#include <algorithm>

SessionModel::SessionModel(ApiClient *api, QObject *parent) : QObject(parent), m_api(api) {}

SessionModel::~SessionModel() = default;

void SessionModel::setUser(const UserRecord &user)
{
    m_user = user;
    // A new login is a new session.
    m_sessionExpired = false;
}

std::optional<AccountRecord> SessionModel::accountById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const AccountRecord &account : m_accounts) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

int SessionModel::defaultAccountIndex(const QList<AccountRecord> &accounts)
{
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const AccountRecord &account = accounts.at(i);
        if (!account.isWallet && account.status == u"ACTIVE")
            return static_cast<int>(i);
    }
    return accounts.isEmpty() ? -1 : 0;
}

int SessionModel::symbolDigits(const QString &name) const
{
    return m_digits.value(name, 5);
}

QStringList SessionModel::symbolNames() const
{
    QStringList names = m_symbolMap.keys();
    std::sort(names.begin(), names.end());
    return names;
}

QList<SymbolRecord> SessionModel::sortedSymbols() const
{
    QList<SymbolRecord> records = m_symbolMap.values();
    std::sort(records.begin(), records.end(), SymbolRecord::sortsBefore);
    return records;
}

std::optional<TradeRecord> SessionModel::tradeById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const QList<TradeRecord> *list : {&m_openTrades, &m_pendingTrades}) {
        for (const TradeRecord &trade : *list) {
            if (trade.id == id)
                return trade;
        }
    }
    return std::nullopt;
}

bool SessionModel::loading() const
{
    for (const Requests *requests : {&m_accountRequests, &m_tradeRequests, &m_historyRequests}) {
        if (requests->busy || requests->again)
            return true;
    }
    return false;
}

bool SessionModel::begin(Requests &requests)
{
    if (requests.busy) {
        requests.again = true;
        return false;
    }
    requests.busy = true;
    return true;
}

bool SessionModel::finish(Requests &requests, int n, bool *reloadDue)
{
    *reloadDue = false;
    if (!isCurrent(requests, n))
        return false;
    requests.busy = false;
    *reloadDue = requests.again;
    requests.again = false;
    return true;
}

void SessionModel::resetRequests()
{
    // The previous account's answers are dropped when they come; the new account's lists are
    // asked for at once.
    for (Requests *requests : {&m_tradeRequests, &m_historyRequests}) {
        requests->busy = false;
        requests->again = false;
    }
}

void SessionModel::refreshAll()
{
    refreshAccounts();
    refreshOpenTrades();
    refreshHistory();
}

void SessionModel::refreshAccounts()
{
    if (m_api && begin(m_accountRequests))
        loadAccounts();
}

void SessionModel::loadAccounts()
{
    const int n = ++m_accountRequests.sent;
    m_api->get(ApiPaths::accounts(), this,
               [this, n](const QJsonDocument &document, const QString &error) {
                   onAccounts(n, document, error);
               });
}

void SessionModel::onAccounts(int n, const QJsonDocument &document, const QString &error)
{
    bool reloadDue = false;
    const bool fresh = finish(m_accountRequests, n, &reloadDue);
    if (!error.isEmpty() || !document.isArray()) {
        if (fresh && !m_api->answeringUnauthorized())
            emit accountsLoadFailed(error.isEmpty() ? tr("Unexpected server response") : error);
    } else if (fresh) {
        m_accounts = AccountRecord::readAll(document.array());
        emit accountsChanged();
        QString chosen;
        if (accountById(m_activeAccountId)) {
            chosen = m_activeAccountId;
        } else {
            const int index = defaultAccountIndex(m_accounts);
            if (index >= 0)
                chosen = m_accounts.at(index).id;
        }
        if (m_accounts.isEmpty()) {
            m_activeAccountId.clear();
            updateSummary();
            emit activeAccountChanged(QString());
        } else {
            selectAccount(chosen);
        }
    }
    if (reloadDue)
        refreshAccounts();
}

void SessionModel::selectAccount(const QString &id)
{
    if (id.isEmpty())
        return;
    if (id != m_activeAccountId) {
        m_activeAccountId = id;
        m_pnlById.clear();
        m_usedMargin = 0;
        resetRequests();
        emit activeAccountChanged(id);
    }
    refreshOpenTrades();
    refreshHistory();
    updateSummary();
}

void SessionModel::refreshOpenTrades()
{
    if (m_api && !m_activeAccountId.isEmpty() && begin(m_tradeRequests))
        loadOpenTrades();
}

void SessionModel::loadOpenTrades()
{
    const int n = ++m_tradeRequests.sent;
    const QString accountId = m_activeAccountId;
    m_api->get(ApiPaths::openTrades(accountId), this,
               [this, n, accountId](const QJsonDocument &document, const QString &error) {
                   onOpenTrades(n, accountId, document, error);
               });
}

void SessionModel::onOpenTrades(int n, const QString &accountId, const QJsonDocument &document,
                                const QString &error)
{
    // A request given up by an account switch ends here.
    if (!isCurrent(m_tradeRequests, n) || accountId != m_activeAccountId)
        return;
    if (!error.isEmpty() || !document.isArray()) {
        bool reloadDue = false;
        finish(m_tradeRequests, n, &reloadDue);
        if (!m_api->answeringUnauthorized())
            emit openTradesLoadFailed(error.isEmpty() ? tr("Unexpected server response") : error);
        if (reloadDue)
            refreshOpenTrades();
        return;
    }
    const QList<TradeRecord> open = TradeRecord::readAll(document.array());
    m_pnlById.clear();
    m_usedMargin = 0;
    for (const TradeRecord &trade : open) {
        m_pnlById.insert(trade.id, trade.pnl);
        m_usedMargin += trade.margin;
    }
    updateSummary();

    m_api->get(ApiPaths::pendingTrades(accountId), this,
               [this, n, accountId, open](const QJsonDocument &pending, const QString &failure) {
                   onPendingTrades(n, accountId, open, pending, failure);
               });
}

void SessionModel::onPendingTrades(int n, const QString &accountId, const QList<TradeRecord> &open,
                                   const QJsonDocument &document, const QString &error)
{
    bool reloadDue = false;
    const bool fresh = finish(m_tradeRequests, n, &reloadDue);
    if (fresh && accountId == m_activeAccountId) {
        m_openTrades = open;
        // A failed pending list shows none, without a line.
        m_pendingTrades =
            error.isEmpty() ? TradeRecord::readAll(document.array()) : QList<TradeRecord>();
        emit tradesChanged();
    }
    if (reloadDue)
        refreshOpenTrades();
}

void SessionModel::refreshHistory()
{
    if (m_api && !m_activeAccountId.isEmpty() && begin(m_historyRequests))
        loadHistory();
}

void SessionModel::loadHistory()
{
    const int n = ++m_historyRequests.sent;
    const QString accountId = m_activeAccountId;
    m_api->get(ApiPaths::tradeHistory(accountId), this,
               [this, n, accountId](const QJsonDocument &document, const QString &error) {
                   onHistory(n, accountId, document, error);
               });
}

void SessionModel::onHistory(int n, const QString &accountId, const QJsonDocument &document,
                             const QString &error)
{
    bool reloadDue = false;
    const bool fresh = finish(m_historyRequests, n, &reloadDue);
    // Failures leave the last history.
    if (fresh && accountId == m_activeAccountId && error.isEmpty()) {
        m_history = TradeRecord::readAll(document.array());
        emit historyChanged();
    }
    if (reloadDue)
        refreshHistory();
}

void SessionModel::updateSummary()
{
    const std::optional<AccountRecord> account = activeAccount();
    m_hasSummary = account.has_value();
    m_balance = 0;
    m_profit = 0;
    if (m_hasSummary) {
        m_balance = account->balance;
        for (double pnl : std::as_const(m_pnlById))
            m_profit += pnl;
    }
    emit summaryChanged();
}

void SessionModel::onHello(const FeedHello &hello)
{
    m_symbols = hello.symbols;
    m_symbolMap.clear();
    m_digits.clear();
    for (const SymbolRecord &symbol : std::as_const(m_symbols)) {
        if (symbol.name.isEmpty())
            continue;
        m_symbolMap.insert(symbol.name, symbol);
        m_digits.insert(symbol.name, symbol.digits);
    }
    emit symbolsChanged();
    refreshAccounts();
}

void SessionModel::onTradesUpdated(const QList<TradeProfit> &rows)
{
    if (m_activeAccountId.isEmpty())
        return;
    bool matched = false;
    for (const TradeProfit &row : rows) {
        if (row.accountId != m_activeAccountId)
            continue;
        m_pnlById.insert(row.id, row.pnl);
        emit tradeProfitChanged(row.id, row.pnl);
        matched = true;
    }
    if (matched)
        updateSummary();
}

void SessionModel::onOrdersChanged(const OrdersChange &event)
{
    Q_UNUSED(event);
    refreshAll();
}

void SessionModel::onAccountUpdated(const AccountUpdate &event)
{
    Q_UNUSED(event);
    refreshAccounts();
}

void SessionModel::onUnauthorized()
{
    if (m_sessionExpired)
        return;
    m_sessionExpired = true;
    // The feed is closed with the session; its connection must not read as live meanwhile.
    m_feedConnected = false;
    m_latencyMs = -1;
    emit connectionChanged();
    emit sessionExpiredChanged();
}

void SessionModel::onFeedConnected()
{
    // A connection that completes after the session ended is being closed.
    if (m_sessionExpired)
        return;
    m_feedConnected = true;
    emit connectionChanged();
}

void SessionModel::onFeedDisconnected()
{
    m_feedConnected = false;
    m_latencyMs = -1;
    emit connectionChanged();
}

void SessionModel::onLatencyChanged(int ms)
{
    m_latencyMs = ms;
    emit connectionChanged();
}
