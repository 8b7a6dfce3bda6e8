#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "net/pricequotes.h"
#include "net/symbolrecord.h"
#include "trading/riskcalculator.h"
#include "trading/ruleheadroom.h"

#include <optional>

class ApiClient;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPushButton;
class TickChartWidget;
class WsClient;

// The new-order window: symbol, order type, volume, stops, comment and trigger price, with the
// live quote and a tick chart. Sends one placement request and closes when it is accepted.
class OrderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderDialog)

public:
    enum OrderType
    {
        Market = 0,
        Limit = 1,
        Stop = 2,
        StopLimit = 3
    };
    Q_ENUM(OrderType)

    // symbols: the symbol records in display order; symbol: the one to preselect (may be empty).
    // The feed may be null; its prices then reach the dialog only through onPrices.
    OrderDialog(ApiClient *api, WsClient *feed, const QList<SymbolRecord> &symbols,
                const QString &accountId, const QString &symbol, QWidget *parent = nullptr);

    OrderType orderType() const { return m_type; }
    double lastBid() const { return m_lastBid; }
    double lastAsk() const { return m_lastAsk; }

    // What the money readouts and the risk entry work from: the symbols with the last prices
    // the session saw and the account currency, the active account's balance (0: unknown) and,
    // for an account held to loss limits, the room it has left. Without it the readouts use
    // the prices that reach the dialog and show no percentages.
    void setRiskContext(const RiskCalculator &risk, double balance,
                        const std::optional<RuleHeadroom> &headroom);

signals:
    // The server accepted the order; emitted once, just before the dialog closes.
    void orderPlaced();
    // The request went out but no answer came back (time-out, dropped connection): the order
    // may have been executed, so the trade lists should be reloaded at once.
    void orderStateUnknown();

public slots:
    // The quotes of a live price message.
    void onPrices(const PriceQuotes &quotes);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTypePanel();
    QWidget *buildEntryPanel();
    void setOrderType(int type);
    void onSymbolChanged();
    void placeOrder(const QString &side);
    void onPlaceFinished(QNetworkReply *reply);
    void setBusy(bool busy);
    void showError(const QString &text);
    QString selectedSymbol() const;
    // The record of a listed symbol; a record without members for any other name.
    SymbolRecord symbolRecord(const QString &name) const;
    QWidget *buildVolumeRow(QWidget *parent);
    QWidget *buildRiskRow(QWidget *parent);
    QLabel *readoutLabel(const char *name, QWidget *parent) const;
    // Where a buy and a sell of the current type would enter; 0 while not known.
    double buyEntry() const;
    double sellEntry() const;
    void updateReadouts();
    QString stopReadout(bool *warn) const;
    QString targetReadout() const;
    QString unavailableText(const RiskCalculator::Money &money, const QString &what) const;
    // Fills the volume from the "Risk %" entry when it is set and the stop allows it.
    void applyRisk();
    // Asks before sending an order that would lose more at its stop than the day allows.
    bool confirmDailyLoss(const QString &side);

    ApiClient *m_api;
    QString m_accountId;
    QList<SymbolRecord> m_symbols;
    OrderType m_type = Market;
    double m_lastBid = 0;
    double m_lastAsk = 0;
    RiskCalculator m_risk;
    double m_balance = 0;
    std::optional<RuleHeadroom> m_headroom;
    // The risk entry could not fill the volume yet (no price); the next quote tries again.
    bool m_riskWaiting = false;
    QString m_riskNote;

    QButtonGroup *m_typeGroup = nullptr;
    QComboBox *m_symbolBox = nullptr;
    QDoubleSpinBox *m_volume = nullptr;
    QLabel *m_notional = nullptr;
    QLineEdit *m_stopLoss = nullptr;
    QLineEdit *m_takeProfit = nullptr;
    QLabel *m_stopReadout = nullptr;
    QLabel *m_targetReadout = nullptr;
    QDoubleSpinBox *m_riskPercent = nullptr;
    QFormLayout *m_form = nullptr;
    QLineEdit *m_price = nullptr;
    QComboBox *m_comment = nullptr;
    QLabel *m_quote = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_sell = nullptr;
    QPushButton *m_buy = nullptr;
    TickChartWidget *m_tickChart = nullptr;
};
