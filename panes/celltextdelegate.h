#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRawFont>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QStyle>
#include <QStyledItemDelegate>

class QAbstractItemView;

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
    // Where the style puts a part of a cell (the text beside an icon, the icon of a cell
    // painted without its text), by text, cell size, icon size and part.
    struct AreaKey
    {
        QString text;
        QSize cellSize;
        QSize iconSize;
        QStyle::SubElement element;
        bool operator==(const AreaKey &) const = default;
        friend size_t qHash(const AreaKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.cellSize.width(), key.cellSize.height(),
                              key.iconSize.width(), key.iconSize.height(), int(key.element));
        }
    };

    // A plain cell's icon as QIcon::paint paints it into an area, kept per icon: a tick
    // repaints the arrows of every row it reaches.
    struct IconKey
    {
        qint64 icon;
        QSize areaSize;
        qreal ratio;
        int alignment;
        int mode;
        int state;
        bool operator==(const IconKey &) const = default;
        friend size_t qHash(const IconKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.icon, key.areaSize.width(), key.areaSize.height(),
                              key.ratio, key.alignment, key.mode, key.state);
        }
    };

    QRect styleArea(const QStyleOptionViewItem &option, QStyle::SubElement element,
                    const QStyle *style) const;
    const QPixmap &iconIn(const QIcon &icon, const QSize &area, qreal ratio,
                          Qt::Alignment alignment, QIcon::Mode mode, QIcon::State state) const;
    // Drops what was kept for another font.
    void useFont(const QFont &font) const;
    const QStaticText &preparedText(const QString &text, const QFont &font) const;
    // A number's text (digits, signs, separators and spaces) as a run of the font's glyphs put
    // side by side by their advances: a price seen for the first time is not shaped, which is
    // most of its cost. Null when the text holds another character or the font cannot do it.
    const QGlyphRun *numberRun(const QString &text, const QFont &font) const;
    QString elided(const QStyleOptionViewItem &option, int width) const;

    QAbstractItemView *m_view;
    // The area of the paint event being handled by the view's viewport.
    QRegion m_paintRegion;
    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<QString, QString> m_elided;
    mutable QHash<AreaKey, QRect> m_areas;
    mutable QHash<IconKey, QPixmap> m_icons;
    // The glyphs and advances of the characters a number is written with, in m_font.
    mutable QRawFont m_rawFont;
    mutable QList<quint32> m_numberGlyphs;
    mutable QList<QPointF> m_numberAdvances;
    mutable QGlyphRun m_run;
    mutable QSizeF m_runSize;
};
