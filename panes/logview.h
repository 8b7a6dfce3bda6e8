#pragma once

#include <QAbstractScrollArea>

class LogModel;
class QHeaderView;

// Shows a LogModel as a three-column table. It paints only the visible lines straight from the
// model, so an appended line costs the same whether the log holds a hundred lines or a
// million; the item views lay out or position every row again on each insertion. Screen readers
// see the lines as a table (LogViewAccessible); the arrow, page, Home and End keys move the
// current line.
class LogView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogView)

public:
    explicit LogView(LogModel *model, QWidget *parent = nullptr);
    ~LogView() override;

    LogModel *model() const { return m_model; }
    QHeaderView *header() const { return m_header; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int rowHeight() const { return m_rowHeight; }

    // The first line shown and the line under a viewport position (-1 for none).
    int firstVisibleLine() const;
    int lineAt(const QPoint &viewportPos) const;
    int currentLine() const { return m_current; }
    // Makes the line current (-1 for none) and scrolls it into view.
    void setCurrentLine(int line);

    // A cell's text and its rectangle in viewport coordinates, for the accessibility layer.
    QString cellText(int line, int column) const;
    QRect cellRect(int line, int column) const;
    bool isAtBottom() const;

    void scrollToBottom();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateGeometries();
    void updateRowHeight();
    void onLinesRemoved(int first, int last);
    void tellAccessibility(int first, int last, bool inserted);
    void announceCurrent();

    LogModel *m_model;
    QHeaderView *m_header;
    int m_rowHeight = 20;
    int m_current = -1;
};
