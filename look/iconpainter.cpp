#include "look/iconpainter.h"

#include "look/palette.h"
#include "look/theme.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

#include <initializer_list>

namespace {

const QColor kBlue = Palette::iconBlue;
const QColor kGreen = Palette::iconGreen;
const QColor kRed = Palette::iconRed;
const QColor kOrange = Palette::iconOrange;
const QColor kPanel = Palette::iconPanel;
const QColor kAlgoFill = Palette::iconAlgoFill;
const QColor kAlgoOutline = Palette::iconAlgoOutline;

// One icon being painted: a transparent canvas, an antialiased painter and the theme's
// stroke colour as it is right now.
class Canvas final
{
public:
    Canvas() : m_pixmap(16, 16)
    {
        m_pixmap.fill(Qt::transparent);
        m_painter.begin(&m_pixmap);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(Qt::NoPen);
    }
    Q_DISABLE_COPY_MOVE(Canvas)

    QPainter &p() { return m_painter; }
    const QColor &icon() const { return m_icon; }

    void pen(const QColor &color, qreal width)
    {
        m_painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_painter.setBrush(Qt::NoBrush);
    }
    void noPen(const QColor &fill)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(fill);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2)
    {
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void rect(qreal x, qreal y, qreal w, qreal h) { m_painter.drawRect(QRectF(x, y, w, h)); }
    void ellipse(qreal x, qreal y, qreal w, qreal h) { m_painter.drawEllipse(QRectF(x, y, w, h)); }
    void polyline(std::initializer_list<QPointF> points)
    {
        m_painter.drawPolyline(QPolygonF(QList<QPointF>(points)));
    }
    void polygon(std::initializer_list<QPointF> points)
    {
        m_painter.drawPolygon(QPolygonF(QList<QPointF>(points)));
    }
    void letter(const QString &text, int pointSize, const QColor &color)
    {
        QFont font(QStringLiteral("Segoe UI"));
        font.setPointSize(pointSize);
        font.setBold(true);
        m_painter.setFont(font);
        m_painter.setPen(color);
        m_painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    }

    QIcon finish()
    {
        m_painter.end();
        return QIcon(m_pixmap);
    }

private:
    QPixmap m_pixmap;
    QPainter m_painter;
    QColor m_icon = themeIconColor();
};

void magnifier(Canvas &c, bool plus)
{
    c.pen(c.icon(), 1.4);
    c.ellipse(2, 2, 8.5, 8.5);
    c.line(10.5, 10.5, 14, 14);
    c.line(4.5, 6.25, 8, 6.25);
    if (plus)
        c.line(6.25, 4.5, 6.25, 8);
}

} // namespace

QIcon iconNewChart()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(1.5, 2.5, 10, 10);
    c.pen(kGreen, 1.4);
    c.polyline({{3, 10}, {6, 7}, {8, 9}, {10.5, 5}});
    c.pen(kOrange, 1.8);
    c.line(13, 9, 13, 15);
    c.line(10, 12, 16, 12);
    return c.finish();
}

QIcon iconNewOrder()
{
    Canvas c;
    c.noPen(kBlue);
    c.polygon({{5.5, 2}, {9.5, 7}, {7, 7}, {7, 13}, {4, 13}, {4, 7}, {1.5, 7}});
    c.noPen(kRed);
    c.polygon({{11.5, 14}, {15.5, 9}, {13, 9}, {13, 3}, {10, 3}, {10, 9}, {7.5, 9}});
    return c.finish();
}

QIcon iconMarketWatch()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(1.5, 1.5, 13, 13);
    c.line(1.5, 5, 14.5, 5);
    c.pen(kBlue, 1.2);
    c.line(3, 7.5, 9, 7.5);
    c.pen(kRed, 1.2);
    c.line(3, 10, 8, 10);
    c.pen(kBlue, 1.2);
    c.line(3, 12.5, 10, 12.5);
    return c.finish();
}

QIcon iconNavigator()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(1.5, 1.5, 13, 13);
    c.line(6, 1.5, 6, 14.5);
    c.pen(kOrange, 1.6);
    c.line(8, 5, 13, 5);
    c.line(8, 8, 12, 8);
    c.line(8, 11, 13, 11);
    return c.finish();
}

QIcon iconToolbox()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(1.5, 1.5, 13, 13);
    c.line(1.5, 10, 14.5, 10);
    c.pen(kGreen, 1.2);
    c.line(3, 12.5, 9, 12.5);
    return c.finish();
}

QIcon iconDepth()
{
    Canvas c;
    c.pen(kBlue, 1.6);
    c.line(2, 3.5, 9, 3.5);
    c.line(2, 6.5, 12, 6.5);
    c.pen(kRed, 1.6);
    c.line(2, 9.5, 11, 9.5);
    c.line(2, 12.5, 8, 12.5);
    return c.finish();
}

QIcon iconAlgoTrading()
{
    // Off: a stopped switch in the neutral stroke; on (checked): the green "running" one. The
    // two differ in shape as well as colour.
    Canvas off;
    off.pen(off.icon(), 1.2);
    off.ellipse(1.5, 1.5, 13, 13);
    off.noPen(off.icon());
    off.rect(5.5, 5.5, 5, 5);
    QIcon icon = off.finish();
    Canvas on;
    on.pen(kAlgoOutline, 1.2);
    on.p().setBrush(kAlgoFill);
    on.ellipse(1.5, 1.5, 13, 13);
    on.noPen(Palette::iconAlgoMark);
    on.polygon({{6.2, 4.7}, {6.2, 11.3}, {11.6, 8}});
    const QIcon running = on.finish();
    for (const QSize &size : running.availableSizes())
        icon.addPixmap(running.pixmap(size), QIcon::Normal, QIcon::On);
    return icon;
}

QIcon iconAutoScroll()
{
    Canvas c;
    c.pen(kGreen, 1.4);
    c.line(13.5, 2, 13.5, 14);
    c.noPen(kGreen);
    c.polygon({{3, 4.5}, {10.5, 8}, {3, 11.5}});
    return c.finish();
}

QIcon iconChartShift()
{
    Canvas c;
    c.pen(kGreen, 1.5);
    c.line(3, 11.5, 3, 4);
    c.line(6, 12, 6, 6);
    c.pen(c.icon(), 1.3);
    c.line(13.5, 1.5, 13.5, 14.5);
    c.noPen(kOrange);
    c.polygon({{12.5, 4.5}, {12.5, 9.5}, {8, 7}});
    return c.finish();
}

QIcon iconCandles()
{
    Canvas c;
    c.pen(kGreen, 1.2);
    c.line(5, 1.5, 5, 14.5);
    c.p().setBrush(QColor(Palette::iconCandleBody));
    c.rect(3, 4, 4, 7);
    c.pen(c.icon(), 1.2);
    c.line(11, 2.5, 11, 13.5);
    c.p().setBrush(c.icon());
    c.rect(9, 5, 4, 5);
    return c.finish();
}

QIcon iconBars()
{
    Canvas c;
    c.pen(kGreen, 1.4);
    c.line(4, 2, 4, 12);
    c.line(2, 9, 4, 9);
    c.line(4, 4, 6, 4);
    c.pen(c.icon(), 1.4);
    c.line(11, 4, 11, 14);
    c.line(9, 6, 11, 6);
    c.line(11, 12, 13, 12);
    return c.finish();
}

QIcon iconLine()
{
    Canvas c;
    c.pen(kGreen, 1.5);
    c.polyline({{1.5, 12}, {5, 8}, {8, 10}, {11, 4}, {14.5, 6}});
    return c.finish();
}

QIcon iconIndicators()
{
    Canvas c;
    c.pen(kOrange, 1.5);
    QPainterPath path(QPointF(1.5, 12));
    path.cubicTo(QPointF(6, 12), QPointF(6, 4), QPointF(10, 4));
    path.cubicTo(QPointF(12.5, 4), QPointF(13, 7), QPointF(14.5, 7));
    c.p().drawPath(path);
    c.pen(c.icon(), 1);
    c.line(1.5, 14, 14.5, 14);
    return c.finish();
}

QIcon iconCursor()
{
    Canvas c;
    c.pen(c.icon(), 1);
    c.p().setBrush(c.icon());
    c.polygon({{4, 2}, {4, 13}, {7, 10.5}, {9, 14.5}, {10.8, 13.6}, {8.8, 9.8}, {12, 9.5}});
    return c.finish();
}

QIcon iconCrosshair()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.line(8, 1.5, 8, 14.5);
    c.line(1.5, 8, 14.5, 8);
    c.ellipse(5.5, 5.5, 5, 5);
    return c.finish();
}

QIcon iconHLine()
{
    Canvas c;
    c.pen(kBlue, 1.5);
    c.line(1.5, 8, 14.5, 8);
    c.p().setBrush(kBlue);
    c.rect(6.75, 6.75, 2.5, 2.5);
    return c.finish();
}

QIcon iconVLine()
{
    Canvas c;
    c.pen(kBlue, 1.5);
    c.line(8, 1.5, 8, 14.5);
    c.p().setBrush(kBlue);
    c.rect(6.75, 6.75, 2.5, 2.5);
    return c.finish();
}

QIcon iconTrendLine()
{
    Canvas c;
    c.pen(kBlue, 1.5);
    c.line(2.5, 13.5, 13.5, 2.5);
    c.p().setBrush(kBlue);
    c.p().drawEllipse(QPointF(2.5, 13.5), 1.8, 1.8);
    c.p().drawEllipse(QPointF(13.5, 2.5), 1.8, 1.8);
    return c.finish();
}

QIcon iconRectangle()
{
    Canvas c;
    QColor fill = kBlue;
    fill.setAlpha(60);
    c.pen(kBlue, 1.5);
    c.p().setBrush(fill);
    c.rect(2.5, 4.5, 11, 7);
    c.noPen(kBlue);
    c.rect(1, 3, 3, 3);
    c.rect(12, 10, 3, 3);
    return c.finish();
}

QIcon iconText()
{
    Canvas c;
    c.letter(QStringLiteral("A"), 10, c.icon());
    return c.finish();
}

QIcon iconZoomIn()
{
    Canvas c;
    magnifier(c, true);
    return c.finish();
}

QIcon iconZoomOut()
{
    Canvas c;
    magnifier(c, false);
    return c.finish();
}

QIcon iconRefresh()
{
    Canvas c;
    c.pen(c.icon(), 1.4);
    c.p().drawArc(QRectF(3, 3, 10, 10), 45 * 16, 270 * 16);
    c.noPen(c.icon());
    c.polygon({{13.6, 3.4}, {13.6, 8}, {9.6, 5}});
    return c.finish();
}

QIcon iconInfo()
{
    Canvas c;
    c.pen(kBlue, 1.4);
    c.ellipse(2, 2, 12, 12);
    c.letter(QStringLiteral("i"), 8, kBlue);
    return c.finish();
}

QIcon iconExperts()
{
    Canvas c;
    c.noPen(kOrange);
    c.polygon({{9.5, 1.5}, {4, 9}, {7.5, 9}, {6, 14.5}, {12, 6.5}, {8.5, 6.5}});
    return c.finish();
}

QIcon iconTickChart()
{
    Canvas c;
    c.pen(kRed, 1.3);
    c.polyline({{1.5, 9}, {4, 6}, {7, 8}, {10, 3}, {14.5, 5}});
    c.pen(kBlue, 1.3);
    c.polyline({{1.5, 12}, {4, 9}, {7, 11}, {10, 6}, {14.5, 8}});
    return c.finish();
}

QIcon iconTile()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(1.5, 1.5, 5.5, 5.5);
    c.rect(9, 1.5, 5.5, 5.5);
    c.rect(1.5, 9, 5.5, 5.5);
    c.rect(9, 9, 5.5, 5.5);
    return c.finish();
}

QIcon iconCascade()
{
    Canvas c;
    c.pen(c.icon(), 1.2);
    c.rect(4.5, 4.5, 10, 10);
    c.p().setBrush(kPanel);
    c.rect(1.5, 1.5, 10, 10);
    return c.finish();
}

QIcon arrowUpIcon(const QColor &color)
{
    Canvas c;
    c.noPen(color);
    c.polygon({{8, 3.5}, {13, 12.5}, {3, 12.5}});
    return c.finish();
}

QIcon arrowDownIcon(const QColor &color)
{
    Canvas c;
    c.noPen(color);
    c.polygon({{3, 3.5}, {13, 3.5}, {8, 12.5}});
    return c.finish();
}

namespace {

// An icon that paints itself again whenever the theme's stroke colour differs from the one it
// was last painted with.
class ThemedIconEngine final : public QIconEngine
{
public:
    explicit ThemedIconEngine(QIcon (*paint)()) : m_paint(paint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        current().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return current().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return current().actualSize(size, mode, state);
    }
    QIconEngine *clone() const override { return new ThemedIconEngine(m_paint); }

private:
    const QIcon &current()
    {
        const QColor stroke = themeIconColor();
        if (stroke != m_stroke || m_icon.isNull()) {
            m_stroke = stroke;
            m_icon = m_paint();
        }
        return m_icon;
    }

    QIcon (*m_paint)();
    QColor m_stroke;
    QIcon m_icon;
};

} // namespace

QIcon themedIcon(QIcon (*paint)())
{
    return QIcon(new ThemedIconEngine(paint));
}
