#pragma once

#include "experts/testersettings.h"
#include "net/accountrecord.h"
#include "net/symbolrecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class TesterInputFields;

// The fields of one test: the expert and its inputs, the symbol, timeframe and period, the
// deposit, the challenge rules, the spread and the commission. The account's balance and rules
// are the defaults; the market facts of a symbol (its digits, contract size, the current spread,
// the conversion into the account currency) come from the session.
class TesterSettingsForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterSettingsForm)

public:
    // What the session knows of a symbol now.
    struct SymbolFacts
    {
        int digits = 5;
        double contractSize = 100000;
        double quoteToAccount = 1; // 0: convert at the replayed price
        double spreadPoints = -1;  // the current spread; below 0 while there is no price
        double commissionPerLot = 0;
    };
    using FactsSource = std::function<SymbolFacts(const QString &symbol)>;

    explicit TesterSettingsForm(QWidget *parent = nullptr);
    ~TesterSettingsForm() override;

    void setExperts(const QStringList &paths);
    void setSymbols(const QList<SymbolRecord> &symbols);
    void setFactsSource(FactsSource source);
    // The active account: its balance becomes the deposit, its rules the rules.
    void setAccount(const std::optional<AccountRecord> &account);

    // The test the fields describe; error says which field is not right.
    std::optional<TesterSettings> settings(QString *error) const;
    QString expertPath() const;
    // The inputs the chosen expert declares, with the values they are declared with.
    QList<TesterInput> declaredInputs() const;
    void setInputValues(const QList<TesterInput> &values);
    TesterInputFields *inputFields() const { return m_inputs; }
    void selectExpert(const QString &path);
    void selectSymbol(const QString &symbol);
    void selectTimeframe(const QString &code);
    void setLastBars(int bars);
    void setDateRange(qint64 fromMs, qint64 toMs);
    void setFixedSpread(double points);
    void setRules(const std::optional<TesterRules> &rules);
    void setDeposit(double amount);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

signals:
    // Another expert was chosen, or its declaration was read again.
    void declaredInputsChanged();

private:
    void buildFields();
    void readExpert();
    void showSpread();

    QComboBox *m_expert = nullptr;
    QComboBox *m_symbol = nullptr;
    QComboBox *m_timeframe = nullptr;
    QRadioButton *m_lastBars = nullptr;
    QSpinBox *m_barCount = nullptr;
    QRadioButton *m_dateRange = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QDoubleSpinBox *m_deposit = nullptr;
    QCheckBox *m_rulesOn = nullptr;
    QDoubleSpinBox *m_target = nullptr;
    QDoubleSpinBox *m_daily = nullptr;
    QDoubleSpinBox *m_maxLoss = nullptr;
    QTimeEdit *m_dayStart = nullptr;
    QRadioButton *m_currentSpread = nullptr;
    QLabel *m_currentSpreadValue = nullptr;
    QRadioButton *m_fixedSpread = nullptr;
    QSpinBox *m_spread = nullptr;
    QDoubleSpinBox *m_commission = nullptr;
    TesterInputFields *m_inputs = nullptr;
    FactsSource m_facts;
    // The current spread moves with the prices: shown afresh every second while visible.
    QTimer *m_spreadTimer = nullptr;
};
