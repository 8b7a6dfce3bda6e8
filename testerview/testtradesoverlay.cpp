#include "testerview/testtradesoverlay.h"

#include "chart/chartwidget.h"
#include "look/palette.h"
#include "market/chartviewport.h"

#include <QEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double arrowHalf = 5;
constexpr double arrowHeight = 8;
constexpr double arrowGap = 4; // between the price and the arrow's tip

QPolygonF arrow(QPointF at, bool up)
{
    const double tip = up ? at.y() + arrowGap : at.y() - arrowGap;
    const double base = up ? tip + arrowHeight : tip - arrowHeight;
    return QPolygonF({QPointF(at.x(), tip), QPointF(at.x() - arrowHalf, base),
                      QPointF(at.x() + arrowHalf, base)});
}

} // namespace

TestTradesOverlay::TestTradesOverlay(ChartWidget *chart, const QList<Trade> &trades)
    : QWidget(chart), m_chart(chart), m_trades(trades)
{
    setObjectName(QStringLiteral("testTradesOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(chart->rect());
    chart->installEventFilter(this);
    show();
}

TestTradesOverlay::~TestTradesOverlay() = default;

qsizetype TestTradesOverlay::barAt(const ChartWidget &chart, qint64 time)
{
    const QList<Candle> &candles = chart.candles();
    const auto after = std::upper_bound(candles.cbegin(), candles.cend(), time,
                                        [](qint64 t, const Candle &c) { return t < c.time; });
    return after - candles.cbegin() - 1;
}

void TestTradesOverlay::setTestBars(const QList<Candle> &bars)
{
    m_testBars = bars;
    addOlderBars();
}

void TestTradesOverlay::addOlderBars()
{
    m_checkQueued = false;
    const QList<Candle> &shown = m_chart->candles();
    if (m_testBars.isEmpty() || shown.isEmpty() ||
        shown.constFirst().time <= m_testBars.constFirst().time)
        return;
    const qint64 first = shown.constFirst().time;
    QList<Candle> series;
    series.reserve(m_testBars.size() + shown.size());
    for (const Candle &bar : std::as_const(m_testBars)) {
        if (bar.time >= first)
            break;
        series.append(bar);
    }
    series.append(shown);
    m_chart->setCandles(series);
}

bool TestTradesOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chart && event->type() == QEvent::Resize)
        setGeometry(m_chart->rect());
    // The chart's history arrives (again) with no signal of its own; it is painted then.
    if (watched == m_chart && event->type() == QEvent::Paint && !m_checkQueued &&
        !m_testBars.isEmpty()) {
        m_checkQueued = true;
        QTimer::singleShot(0, this, &TestTradesOverlay::addOlderBars);
    }
    return QWidget::eventFilter(watched, event);
}

void TestTradesOverlay::paintEvent(QPaintEvent *)
{
    if (m_chart->candles().isEmpty())
        return;
    const ChartViewport view = m_chart->viewport();
    const QRect plot = view.plotRect();
    const ChartViewport::Range range = view.visibleRange();
    const auto pointOf = [this, &view](qint64 time, double price) {
        const qsizetype bar = barAt(*m_chart, time);
        return QPointF(view.xForIndex(static_cast<double>(bar)), view.yForPrice(price));
    };
    const auto inView = [&range](qsizetype bar) { return bar >= range.first && bar <= range.last; };

    QPainter painter(this);
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Trade &trade : std::as_const(m_trades)) {
        const qsizetype openBar = barAt(*m_chart, trade.openTime);
        const qsizetype closeBar = trade.closeTime > 0 ? barAt(*m_chart, trade.closeTime) : -1;
        if (openBar < 0 || (!inView(openBar) && !inView(closeBar) &&
                            !(openBar < range.first && closeBar > range.last)))
            continue;
        const QPointF entry = pointOf(trade.openTime, trade.openPrice);
        const QColor result =
            trade.profit >= 0 ? QColor(Palette::testerWin) : QColor(Palette::testerLoss);
        if (closeBar >= 0) {
            const QPointF exit = pointOf(trade.closeTime, trade.closePrice);
            painter.setPen(QPen(result, 1, Qt::DashLine));
            painter.drawLine(entry, exit);
            painter.setPen(QPen(result, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(exit.x() - 3, exit.y() - 3, 6, 6));
        }
        const QColor side = trade.buy ? QColor(Palette::buy) : QColor(Palette::sell);
        painter.setPen(Qt::NoPen);
        painter.setBrush(side);
        painter.drawPolygon(arrow(entry, trade.buy));
    }
}
