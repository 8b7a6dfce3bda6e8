#include "panes/celltextdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Prices change with every tick, so the kept texts are dropped now and then rather than
// growing with the session.
constexpr qsizetype keptTextLimit = 4096;

// The characters numbers are written with in the lists: prices, lots, money, percentages.
const QString numberChars = QStringLiteral("0123456789.,-+% ");

} // namespace

CellTextDelegate::CellTextDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), m_view(view)
{
    view->setItemDelegate(this);
    view->viewport()->installEventFilter(this);
}

bool CellTextDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_view->viewport())
        m_paintRegion = static_cast<QPaintEvent *>(event)->region();
    return QStyledItemDelegate::eventFilter(watched, event);
}

void CellTextDelegate::useFont(const QFont &font) const
{
    if (font == m_font && m_rawFont.isValid())
        return;
    m_font = font;
    m_texts.clear();
    m_elided.clear();
    m_areas.clear();
    m_rawFont = QRawFont::fromFont(font);
    m_numberGlyphs =
        m_rawFont.isValid() ? m_rawFont.glyphIndexesForString(numberChars) : QList<quint32>();
    m_numberAdvances = m_rawFont.advancesForGlyphIndexes(m_numberGlyphs);
    // Without a glyph of its own for each, a number is shaped as any other text.
    if (m_numberGlyphs.size() != numberChars.size() ||
        m_numberAdvances.size() != numberChars.size() ||
        std::find(m_numberGlyphs.cbegin(), m_numberGlyphs.cend(), 0u) != m_numberGlyphs.cend())
        m_numberGlyphs.clear();
}

const QStaticText &CellTextDelegate::preparedText(const QString &text, const QFont &font) const
{
    useFont(font);
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        if (m_texts.size() >= keptTextLimit)
            m_texts.clear();
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font);
        it = m_texts.insert(text, prepared);
    }
    return *it;
}

const QGlyphRun *CellTextDelegate::numberRun(const QString &text, const QFont &font) const
{
    useFont(font);
    if (m_numberGlyphs.isEmpty() || text.isEmpty() || text.size() > 40)
        return nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    const qreal baseline = m_rawFont.ascent();
    for (const QChar c : text) {
        const qsizetype at = numberChars.indexOf(c);
        if (at < 0)
            return nullptr;
        glyphs.append(m_numberGlyphs.at(at));
        positions.append(QPointF(x, baseline));
        x += m_numberAdvances.at(at).x();
    }
    m_run = QGlyphRun();
    m_run.setRawFont(m_rawFont);
    m_run.setGlyphIndexes(glyphs);
    m_run.setPositions(positions);
    m_runSize = QSizeF(x, QFontMetricsF(font).height());
    return &m_run;
}

QRect CellTextDelegate::styleArea(const QStyleOptionViewItem &option, QStyle::SubElement element,
                                  const QStyle *style) const
{
    const AreaKey key{option.text, option.rect.size(), option.decorationSize, element};
    auto it = m_areas.find(key);
    if (it == m_areas.end()) {
        if (m_areas.size() >= keptTextLimit)
            m_areas.clear();
        const QRect area = style->subElementRect(element, &option, option.widget);
        it = m_areas.insert(key, area.translated(-option.rect.topLeft()));
    }
    return it->translated(option.rect.topLeft());
}

const QPixmap &CellTextDelegate::iconIn(const QIcon &icon, const QSize &area, qreal ratio,
                                        Qt::Alignment alignment, QIcon::Mode mode,
                                        QIcon::State state) const
{
    const IconKey key{icon.cacheKey(), area, ratio, int(alignment), int(mode), int(state)};
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        if (m_icons.size() >= keptTextLimit)
            m_icons.clear();
        // Painted over nothing, the icon's pixels come out as they are; drawn over the cell,
        // they blend as the icon's own painting blends them.
        QPixmap pixmap(area * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(QPoint(0, 0), area), alignment, mode, state);
        painter.end();
        it = m_icons.insert(key, pixmap);
    }
    return *it;
}

QString CellTextDelegate::elided(const QStyleOptionViewItem &option, int width) const
{
    const QString key =
        QString::number(width) % u'|' % QString::number(option.textElideMode) % u'|' % option.text;
    auto it = m_elided.find(key);
    if (it == m_elided.end()) {
        if (m_elided.size() >= keptTextLimit)
            m_elided.clear();
        it = m_elided.insert(
            key, QFontMetrics(option.font).elidedText(option.text, option.textElideMode, width));
    }
    return *it;
}

void CellTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // The view paints whole rows; a cell outside the repainted area would be clipped away.
    if (painter->device() == m_view->viewport() && !m_paintRegion.isEmpty() &&
        !m_paintRegion.intersects(option.rect))
        return;

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    constexpr auto otherContent =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::WrapText;
    const bool withIcon = opt.features & QStyleOptionViewItem::HasDecoration;
    if (opt.text.isEmpty() || (opt.features & otherContent) || opt.direction != Qt::LeftToRight ||
        (withIcon && opt.decorationPosition != QStyleOptionViewItem::Left)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The text rectangle and position the style's item painting uses: the whole cell for a
    // text-only cell, else what the style leaves beside the icon.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = withIcon ? styleArea(opt, QStyle::SE_ItemViewItemText, style) : opt.rect;
    const QRect textRect = area.adjusted(margin, 0, -margin, 0);
    // A number seen before is kept laid out; a new one (a price that just changed) is put
    // together from its glyphs.
    const QStaticText *text = nullptr;
    const QGlyphRun *run = nullptr;
    QSizeF size;
    if (opt.font != m_font || !m_texts.contains(opt.text))
        run = numberRun(opt.text, opt.font);
    if (run != nullptr && m_runSize.width() <= textRect.width()) {
        size = m_runSize;
    } else {
        run = nullptr;
        text = &preparedText(opt.text, opt.font);
        if (text->size().width() > textRect.width())
            text = &preparedText(elided(opt, textRect.width()), opt.font);
        size = text->size();
    }
    const QRect layoutRect = QStyle::alignedRect(
        Qt::LeftToRight, opt.displayAlignment & Qt::AlignVertical_Mask, size.toSize(), textRect);
    qreal x = textRect.x();
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(opt.direction, opt.displayAlignment) & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight)
        x += textRect.width() - size.width();
    else if (horizontal & Qt::AlignHCenter)
        x += (textRect.width() - size.width()) / 2;

    const bool selected = opt.state & QStyle::State_Selected;
    QPalette::ColorGroup group = QPalette::Normal;
    if (!(opt.state & QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QColor textColor =
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    // Everything but the text (background, selection, focus, icon) from the style, which has
    // nothing to paint for a plain cell that is not selected, focused or under the mouse but
    // its icon.
    constexpr QStyle::State styledStates =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
    const bool plain = !(opt.state & styledStates) && opt.backgroundBrush.style() == Qt::NoBrush;
    painter->save();
    if (withIcon || !plain) {
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        if (plain) {
            // As the style paints it: clipped to the cell, in the icon's normal or disabled look.
            painter->setClipRect(opt.rect);
            const QIcon::Mode mode =
                opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
            const QIcon::State state = opt.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
            const QRect area = styleArea(opt, QStyle::SE_ItemViewItemDecoration, style);
            painter->drawPixmap(area.topLeft(),
                                iconIn(opt.icon, area.size(), painter->device()->devicePixelRatio(),
                                       opt.decorationAlignment, mode, state));
        } else {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
    }

    painter->setClipRect(opt.rect);
    painter->setPen(textColor);
    painter->setFont(opt.font);
    if (run != nullptr)
        painter->drawGlyphRun(QPointF(x, layoutRect.top()), *run);
    else
        painter->drawStaticText(QPointF(x, layoutRect.top()), *text);
    painter->restore();
}
