#pragma once

#include <QIcon>
#include <QRgb>
#include <QString>
#include <QTreeWidgetItem>

#include <array>

// One row of the Market Watch list. Bid and ask are kept as numbers and written as text only
// when the row is painted or read, so a price tick costs a few assignments rather than text
// formatting and a model notification per cell; the owner repaints the list. Each cell tells
// the list's refresher when its look changed (ViewRefresher::RevisionRole).
class SymbolItem final : public QTreeWidgetItem
{
public:
    enum Column
    {
        ColSymbol = 0,
        ColBid = 1,
        ColAsk = 2,
        ColDaily = 3,
        ColumnCount = 4
    };

    SymbolItem(const QString &name, int digits, QRgb priceColor);

    void setPrice(int column, double price); // ColBid or ColAsk
    void setDailyChange(double percent);
    void setColor(int column, QRgb color); // ColBid, ColAsk or ColDaily
    void setArrow(const QIcon &icon);
    // A row whose price stopped coming: every cell drawn in the dimmed colour and the tooltip
    // saying how old the price is; an empty tooltip shows the row as usual again.
    void setStale(const QString &tooltip);
    bool isStale() const { return !m_staleTip.isEmpty(); }

    QVariant data(int column, int role) const override;

private:
    struct Cell
    {
        quint64 revision = 0;
        double value = 0;
        bool shown = false;
        bool coloured = false;
        QRgb color = 0;
        // A price's text is null until asked for after a change; the daily change's is written
        // as it is set, to tell whether the cell changed.
        mutable QString text;
    };

    void changed(int column);

    int m_digits;
    std::array<Cell, ColumnCount> m_cells;
    QIcon m_arrow;
    // The arrow as a stale row shows it, greyed like its texts; made when first painted so.
    mutable QIcon m_staleArrow;
    mutable qint64 m_staleArrowOf = 0;
    QString m_staleTip;
};
