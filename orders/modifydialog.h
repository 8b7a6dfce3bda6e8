#pragma once

#include "net/traderecord.h"

#include <QDialog>

class ApiClient;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPushButton;

// Changes the stop-loss and take-profit of one trade, and the trigger price of a pending
// order. Sends one modification request and closes when it is accepted.
class ModifyDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModifyDialog)

public:
    ModifyDialog(ApiClient *api, const TradeRecord &trade, int digits, QWidget *parent = nullptr);

signals:
    // The server accepted the modification; emitted just before the dialog closes.
    void modified();
    // The request went out but no answer came back: the trade may have changed, so the trade
    // lists should be reloaded at once.
    void orderStateUnknown();

private:
    void submit();
    void onModifyFinished(QNetworkReply *reply);

    ApiClient *m_api;
    TradeRecord m_trade;
    QLineEdit *m_stopLoss = nullptr;
    QLineEdit *m_takeProfit = nullptr;
    QLineEdit *m_price = nullptr; // pending orders only
    QPushButton *m_modify = nullptr;
    QLabel *m_error = nullptr;
};
