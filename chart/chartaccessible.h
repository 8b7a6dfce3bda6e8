#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class ChartWidget;

// What a screen reader meets of a chart: a chart named "EURUSD,H1 chart" whose value is the
// last price and whose description, while the keyboard's crosshair is on, is that bar's time
// and prices (each move is announced as a description change). Its children are the trade
// levels, then the drawings, each named by its kind and price. Children are made when asked
// for and read the chart on demand.
class ChartAccessible final : public QAccessibleWidget
{
public:
    explicit ChartAccessible(ChartWidget *chart);
    ~ChartAccessible() override;

    // For QAccessible::installFactory.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    ChartWidget *chart() const;

    mutable QHash<int, QAccessible::Id> m_children; // by index
};

// One trade level or drawing of a chart: index counts the levels first, then the drawings.
class ChartElementAccessible final : public QAccessibleInterface
{
public:
    ChartElementAccessible(ChartWidget *chart, int index);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    int index() const { return m_index; }

private:
    QPointer<ChartWidget> m_chart;
    int m_index;
};
