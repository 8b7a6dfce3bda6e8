#pragma once

#include "market/candle.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QPainter;

// The equity and balance of a test over its time, with the account's loss limits and profit
// target drawn across it. Painted with the chart's pieces (its viewport's mappings and grid
// steps, its time labels, its pen rows and colours), so it reads as the charts do; the exported
// picture is the same paint.
class EquityCurveView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EquityCurveView)

public:
    struct Point
    {
        qint64 time = 0; // ms since the epoch, UTC
        double equity = 0;
        double balance = 0;
    };
    // The lowest equity the day allows, from the point at index `from` to the one at `to`.
    struct DailyLimit
    {
        qsizetype from = 0;
        qsizetype to = 0;
        double level = 0;
    };
    struct Rules
    {
        double maxLossLevel = 0; // 0: none
        double targetLevel = 0;  // 0: none
        QList<DailyLimit> daily;
        // Where the challenge was decided: the point, the verdict's text and its colour.
        qsizetype decidedAt = -1;
        QString decision;
        QColor decisionColor;
    };

    // The money range the plot shows, and the limits too far from the curve to fit in it
    // without flattening the curve, which are named at the plot's edge instead.
    struct Fit
    {
        double low = 0;
        double high = 0;
        bool maxLossShown = false;
        bool targetShown = false;
        bool dailyShown = false;
        QStringList above; // the notes at the top edge
        QStringList below; // and at the bottom edge
    };
    // A limit is drawn when it lies within twice the curve's own height (at least 1 % of the
    // money) from it.
    static Fit fit(const QList<Point> &points, const Rules &rules);

    explicit EquityCurveView(QWidget *parent = nullptr);
    ~EquityCurveView() override;

    void setCurve(const QList<Point> &points, const Rules &rules, qint64 barMs);
    void clear();
    bool isEmpty() const { return m_points.isEmpty(); }
    const QList<Point> &points() const { return m_points; }
    const Rules &rules() const { return m_rules; }

    // The curve painted at this size, as the view shows it.
    QImage render(QSize size) const;

    QSize sizeHint() const override { return {520, 240}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCurve(QPainter &painter, QSize size) const;

    QList<Point> m_points;
    QList<Candle> m_bars; // the points' times, as the time axis reads them
    Rules m_rules;
    qint64 m_barMs = 60000;
};
