#pragma once

#include <QAbstractScrollArea>

class LogModel;
class QHeaderView;

// Shows a LogModel as a three-column table. It paints only the visible lines straight from the
// model, so an appended line costs the same whether the log holds a hundred lines or a
// million; the item views lay out or position every row again on each insertion.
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
    bool isAtBottom() const;

    void scrollToBottom();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateGeometries();
    void updateRowHeight();

    LogModel *m_model;
    QHeaderView *m_header;
    int m_rowHeight = 20;
    int m_current = -1;
};
