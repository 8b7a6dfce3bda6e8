#pragma once

#include "net/accountrecord.h"
#include "net/traderecord.h"
#include "trading/riskcalculator.h"
#include "trading/ruleheadroom.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The one guard every order and every change of a stop passes before it is sent, whatever
// sent it: the order dialog, the one-click panel, the modify dialog, a dragged level or an
// expert. It holds the active account as it is now (its status, its rules and the headroom
// they leave at the live equity) and says for an order whether it may go, must be asked
// about first, or is refused: an account that is not active takes nothing; an order whose
// stop would lose more than the day's remaining loss, or one without a stop that a short move
// would take the day's remaining loss from, is asked about (an expert's is refused, an expert
// cannot answer). The question and the refusal come with their texts; the caller asks.
class RuleGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleGuard)

public:
    enum class Path
    {
        OrderDialog,
        OneClick,
        Modify,
        DraggedLevel,
        Expert,
    };

    struct Order
    {
        Path path = Path::OrderDialog;
        QString symbol;
        RiskCalculator::Side side = RiskCalculator::Side::Buy;
        double lots = 0;
        // Where the loss is counted from: a new market order's entry (the ask for a buy, the
        // bid for a sell), a pending order's trigger, or an open position's price now (what it
        // lost so far is in the equity already).
        double from = 0;
        double stop = 0; // 0: none
        // A new order, or a pending one not filled yet, still pays its commission.
        bool paysCommission = true;
    };

    struct Verdict
    {
        enum class Kind
        {
            Pass,
            Ask,    // text is the question
            Refuse, // text is the reason
        };
        Kind kind = Kind::Pass;
        QString text;
        bool passes() const { return kind == Kind::Pass; }
    };

    // How far the price may move against an order without a stop before the day's remaining
    // loss is gone, and the move below which that is asked about.
    struct NoStopMove
    {
        RiskCalculator::Money::State state = RiskCalculator::Money::State::NoPrice;
        double move = 0;      // in pips or points
        double threshold = 0; // the same unit
        bool pips = true;     // pips for a currency pair, points for any other symbol
        bool ok() const { return state == RiskCalculator::Money::State::Ok; }
    };

    // 25 pips of a currency pair; a symbol counted in points gets the move of the same share of
    // its price (25 pips are 0.25 % of a price of 1.0000), in its points.
    static constexpr int defaultNoStopPips = 25;

    explicit RuleGuard(QObject *parent = nullptr);

    // The active account (its id, status, currency and rules); a record without members when
    // there is none.
    void setAccount(const AccountRecord &account);
    // Its summary figures as they move; known false while the session has none.
    void setFigures(bool known, double balance, double equity);

    QString accountId() const { return m_accountId; }
    QString currency() const { return m_currency; }
    double balance() const { return m_known ? m_balance : 0; }
    // The room the account's rules leave at the live equity; none without rules or figures.
    std::optional<RuleHeadroom> headroom() const;
    // Why the account takes no orders ("Account is not active (Failed)"); empty while it does.
    QString blockedReason() const;
    // The account's status as a word ("Failed", "Passed"); empty while it is active.
    QString statusWord() const;
    static QString statusWord(const QString &status);

    // The move below which an order without a stop is asked about (0: never asked).
    int noStopPips() const { return m_noStopPips; }
    void setNoStopPips(int pips);
    // Whether one-click orders are asked about as well (the trader may turn that off).
    bool oneClickAsks() const { return m_oneClickAsks; }
    void setOneClickAsks(bool on);

    NoStopMove noStopMove(const QString &symbol, double lots, double from, bool paysCommission,
                          const RiskCalculator &risk) const;
    // "The daily loss left is used up by a move of %1 pips" (or points).
    static QString noStopMoveText(const NoStopMove &move);

    Verdict check(const Order &order, const RiskCalculator &risk) const;
    // A modification of a trade (its record as listed, and the body that would be sent, whose
    // missing members keep the trade's levels), from the modify dialog or a dragged level.
    // Checked as the trade would stand after it when its stop or its trigger changes; a new
    // target alone risks nothing more.
    Verdict checkChange(const TradeRecord &trade, const QJsonObject &body, Path path,
                        const RiskCalculator &risk) const;

signals:
    // The account, its status, its headroom or a setting changed.
    void changed();

private:
    QString m_accountId;
    QString m_status;
    QString m_currency = QStringLiteral("USD");
    std::optional<RuleHeadroom::Rules> m_rules;
    bool m_known = false;
    double m_balance = 0;
    double m_equity = 0;
    int m_noStopPips = defaultNoStopPips;
    bool m_oneClickAsks = true;
};
