/*
 * Paints the log and turns clicks, keys and scrolling into line indexes. The vertical scroll bar
 * counts whole lines and the horizontal one pixels, so a line's place on screen follows from the
 * vertical bar's value and the row height, and a column's from the header. The model's row signals
 * lead to updateGeometries, which refits both bars, and then to a repaint that reads just the
 * lines in the dirty area. The current line is kept as an index, so it is shifted when lines are
 * removed, and each change of it by key or mouse is announced to screen readers.
 */
#include "panes/logview.h"

#include "panes/logmodel.h"
#include "panes/logviewaccessible.h"

#include <QAccessible>

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

LogView::LogView(LogModel *model, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_header(new QHeaderView(Qt::Horizontal, this))
{
    // The static initializer runs once per process, so further views don't install the factory
    // again.
    static const bool accessible = [] {
        QAccessible::installFactory(&LogViewAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible)
    setFocusPolicy(Qt::StrongFocus);
    // The header takes its sections and titles from the model; painting and cell rectangles then
    // use its section positions.
    m_header->setModel(model);
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setStretchLastSection(true);
    // One step is one line, because this bar's value is a line index; the horizontal bar below
    // moves by 20 pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent draws only texts and the current line's bar, so the viewport itself has to fill
    // the background.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateRowHeight();

    // The range grows but the value stays, so new lines don't scroll the view. A caller that wants
    // to follow the log has to ask isAtBottom() before the append, since afterwards the maximum
    // has moved on.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                updateGeometries();
                viewport()->update();
                tellAccessibility(first, last, true);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onLinesRemoved(first, last); });
    // A wider or narrower section changes the header's total length, on which the horizontal range
    // depends.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::geometriesChanged, this, &LogView::updateGeometries);
}

LogView::~LogView()
{
    // Closing a top-level view hides the header, whose notifications must not reach a view
    // that is half destroyed.
    m_header->disconnect(this);
}

int LogView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void LogView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

void LogView::updateRowHeight()
{
    // At least 20 pixels: a font 14 high gives max(20, 18) = 20, one 22 high gives 26. It must
    // stay above zero, as the geometry code divides by it.
    m_rowHeight = std::max(20, fontMetrics().height() + 4);
}

int LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int LogView::lineAt(const QPoint &viewportPos) const
{
    // Without this test a y of -5 would divide to 0 and hit the first visible line.
    if (viewportPos.y() < 0)
        return -1;
    const qsizetype line = firstVisibleLine() + viewportPos.y() / m_rowHeight;
    return line < m_model->lineCount() ? static_cast<int>(line) : -1;
}

bool LogView::isAtBottom() const
{
    // When all lines fit, value and maximum are both 0, so this is true.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void LogView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::updateGeometries()
{
    const int headerHeight = m_header->sizeHint().height();
    // The margin comes first because it moves the viewport, whose geometry then places the header
    // in the strip just above it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    // Only whole rows count, and at least one: 410 pixels at 20 per row make 20, so 1000 lines
    // give a maximum of 980 and the last line ends up fully visible.
    const int visible = std::max(1, viewport()->height() / m_rowHeight);
    const qsizetype lines = m_model->lineCount();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<qsizetype>(0, lines - visible)));

    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - viewport()->width()));
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The row height has to be renewed before the geometry, which derives page step and range
        // from it.
        updateRowHeight();
        updateGeometries();
    }
}

void LogView::scrollContentsBy(int dx, int)
{
    // Only sideways scrolling moves the header; its offset keeps the titles above their columns.
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // Only lines touching the dirty rectangle are visited. For an empty log last is -1, so the
    // loop doesn't run.
    const int first = firstVisibleLine() + dirty.top() / m_rowHeight;
    const int last = std::min<qsizetype>(m_model->lineCount() - 1,
                                         firstVisibleLine() + dirty.bottom() / m_rowHeight);
    const QColor text = palette().color(QPalette::Text);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    const QFontMetrics metrics = fontMetrics();
    for (int line = first; line <= last; ++line) {
        const int y = (line - firstVisibleLine()) * m_rowHeight;
        const LogModel::Line &entry = m_model->line(line);
        const bool current = line == m_current;
        if (current)
            painter.fillRect(QRect(0, y, viewport()->width(), m_rowHeight), highlight);
        painter.setPen(current ? highlightedText : text);
        const QString *cells[] = {&entry.time, &entry.source, &entry.message};
        for (int column = 0; column < 3; ++column) {
            const QRect cell(m_header->sectionViewportPosition(column), y,
                             m_header->sectionSize(column), m_rowHeight);
            // Skips eliding and drawing for columns outside the dirty area.
            if (!cell.intersects(dirty))
                continue;
            const QRect inner = cell.adjusted(4, 0, -4, 0);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(*cells[column], Qt::ElideRight, inner.width()));
        }
    }
}

bool LogView::viewportEvent(QEvent *event)
{
    // The drawn message may be elided to its column, so the tooltip shows the text as the model
    // holds it.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int line = lineAt(help->pos());
        if (line >= 0)
            QToolTip::showText(help->globalPos(), m_model->line(line).message, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    // A click below the last line clears the current line. Unlike setCurrentLine, this never
    // scrolls.
    m_current = lineAt(event->position().toPoint());
    viewport()->update();
    announceCurrent();
    QAbstractScrollArea::mousePressEvent(event);
}

void LogView::setCurrentLine(int line)
{
    const qsizetype lines = m_model->lineCount();
    // An index past the end becomes the last line; a negative one or an empty log means none.
    m_current =
        line < 0 || lines == 0 ? -1 : static_cast<int>(std::min<qsizetype>(line, lines - 1));
    if (m_current >= 0) {
        const int visible = std::max(1, viewport()->height() / m_rowHeight);
        if (m_current < firstVisibleLine())
            verticalScrollBar()->setValue(m_current);
        else if (m_current >= firstVisibleLine() + visible)
            verticalScrollBar()->setValue(m_current - visible + 1);
    }
    viewport()->update();
    announceCurrent();
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    // One row less than a full page, so a line of the old page stays in sight.
    const int page = std::max(1, viewport()->height() / m_rowHeight - 1);
    const int last = static_cast<int>(m_model->lineCount()) - 1;
    // With no current line the start is one past the end, so Up lands on the last line; Down and
    // Page Down pick the last line themselves.
    const int from = m_current >= 0 ? m_current : last + 1;
    int target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = from - 1;
        break;
    case Qt::Key_Down:
        target = m_current >= 0 ? from + 1 : last;
        break;
    case Qt::Key_PageUp:
        target = from - page;
        break;
    case Qt::Key_PageDown:
        target = m_current >= 0 ? from + page : last;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // In an empty log last is -1, and std::clamp needs a lower bound not above the upper one.
    if (last >= 0)
        setCurrentLine(std::clamp(target, 0, last));
    event->accept();
}

void LogView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // announceCurrent is silent without focus, so the current line is told once focus arrives.
    announceCurrent();
}

QString LogView::cellText(int line, int column) const
{
    // A cell may outlive its line, so a row out of range gives an empty text.
    if (line < 0 || line >= m_model->lineCount())
        return QString();
    const LogModel::Line &entry = m_model->line(line);
    switch (column) {
    case 0:
        return entry.time;
    case 1:
        return entry.source;
    case 2:
        return entry.message;
    default:
        return QString();
    }
}

QRect LogView::cellRect(int line, int column) const
{
    return QRect(m_header->sectionViewportPosition(column),
                 (line - firstVisibleLine()) * m_rowHeight, m_header->sectionSize(column),
                 m_rowHeight);
}

void LogView::onLinesRemoved(int first, int last)
{
    const int count = last - first + 1;
    if (m_current > last)
        m_current -= count;
    else if (m_current >= first)
        m_current = -1;
    // Lines dropped above keep the shown lines where they are.
    const int value = verticalScrollBar()->value();
    updateGeometries();
    if (first < value)
        verticalScrollBar()->setValue(std::max(first, value - count));
    viewport()->update();
    tellAccessibility(first, last, false);
}

void LogView::tellAccessibility(int first, int last, bool inserted)
{
    // Nothing is built unless a reader listens, so the append cost stays flat.
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent change(
        this, inserted ? QAccessibleTableModelChangeEvent::RowsInserted
                       : QAccessibleTableModelChangeEvent::RowsRemoved);
    change.setFirstRow(first);
    change.setLastRow(last);
    QAccessible::updateAccessibility(&change);
}

void LogView::announceCurrent()
{
    // Without focus nothing is sent, so a change here doesn't draw the reader away from another
    // widget.
    if (!QAccessible::isActive() || !hasFocus())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The message cell of the current line, else the table itself.
    if (m_current >= 0)
        focus.setChild(m_current * 3 + 2);
    QAccessible::updateAccessibility(&focus);
}
