#pragma once

#include <QFont>
#include <QHash>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QStyle;

// Paints the plain one-line text cells of the price lists, which repaint many times a second.
// The style's own item painting lays each text out three or four times (size, elision,
// drawing) and the tree view paints every column of a row even when only one column is being
// repainted. Here a cell outside the area being repainted costs nothing, and each text is laid
// out once and kept, so an unchanged symbol, ticket or time is never laid out again. A plain
// cell's icon (Market Watch's arrows) is painted where the style puts it; the background,
// selection, focus and the icons of other cells still come from the style; cells with a check
// box, wrapping or an icon that is not on the left are painted wholly by the style.
class CellTextDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CellTextDelegate)

public:
    // Installs itself as the view's delegate.
    explicit CellTextDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the style puts the text of a cell with an icon, by text, cell size and icon size.
    struct TextAreaKey
    {
        QString text;
        QSize cellSize;
        QSize iconSize;
        bool operator==(const TextAreaKey &) const = default;
        friend size_t qHash(const TextAreaKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.cellSize.width(), key.cellSize.height(),
                              key.iconSize.width(), key.iconSize.height());
        }
    };

    QRect textArea(const QStyleOptionViewItem &option, const QStyle *style) const;
    // Where the style puts the icon of a cell painted without its text.
    QRect iconArea(const QStyleOptionViewItem &iconOnly, const QStyle *style) const;
    const QStaticText &preparedText(const QString &text, const QFont &font) const;
    QString elided(const QStyleOptionViewItem &option, int width) const;

    QAbstractItemView *m_view;
    // The area of the paint event being handled by the view's viewport.
    QRegion m_paintRegion;
    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<QString, QString> m_elided;
    mutable QHash<TextAreaKey, QRect> m_textAreas;
    mutable QHash<TextAreaKey, QRect> m_iconAreas;
};
