// The drawings list answer painted on a chart, offscreen: what the reader keeps, and every
// drawing of a known tool as the server listed it (the reader's refusals aside), selected and
// not, on a close and a far view, whole and through the cached layer's partial repaints. A
// paint must never overflow or crash, whatever the anchors.
#include "fuzzsupport.h"
#include "fuzzwidgets.h"

#include "chart/chartwidget.h"
#include "market/drawingrecord.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>

namespace {

// Bounds the work per input: a long list paints the same code again.
constexpr qsizetype maxPainted = 64;

ChartWidget &chart()
{
    // Kept, like the application, to the end of the process.
    static ChartWidget &widget = *new ChartWidget;
    static const bool ready = [] {
        widget.resize(480, 320);
        // M15 bars around the seeds' times, a little over two days of them.
        QList<Candle> candles;
        const qint64 barMs = 900000;
        qint64 time = 1766052000000 - 200 * barMs;
        double price = 1.1;
        for (int i = 0; i < 240; ++i) {
            const double next = price + 0.0004 * ((i % 3 == 2) ? -1 : 1);
            candles.append(Candle{time, price, std::max(price, next) + 0.0002,
                                  std::min(price, next) - 0.0002, next, 100 + i % 50});
            price = next;
            time += barMs;
        }
        widget.setBarMs(barMs);
        widget.setDigits(5);
        widget.setCandles(candles);
        return true;
    }();
    Q_UNUSED(ready)
    return widget;
}

ChartWidget::Drawing shown(const DrawingRecord &record, bool selected)
{
    ChartWidget::Drawing drawing;
    drawing.id = record.id;
    drawing.toolType = record.toolType;
    drawing.points = record.points;
    drawing.color = QColor::fromString(record.color);
    if (!drawing.color.isValid())
        drawing.color = QColor::fromString(defaultDrawingColor());
    drawing.selected = selected;
    return drawing;
}

void paint(ChartWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        widget.paintChart(painter);
    }
    QPainter painter(&image);
    widget.paintRegion(painter, QRegion(QRect(40, 30, 120, 90)));
    widget.paintRegion(painter, QRegion(QRect(0, 0, widget.width(), 4)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureFuzzWidgetApplication();
    const QJsonArray array = fuzzJson(data, size).array();
    QList<ChartWidget::Drawing> kept;
    for (const DrawingRecord &record : parseDrawings(array, maxPainted))
        kept.append(shown(record, false));
    QList<ChartWidget::Drawing> listed;
    for (const QJsonValue value : array) {
        if (listed.size() >= maxPainted)
            break;
        const QJsonObject object = value.toObject();
        const DrawingRecord record = readDrawing(object);
        if (record.toolType.isKnown())
            listed.append(shown(record, listed.size() % 2 == 1));
    }
    ChartWidget &widget = chart();
    for (const QList<ChartWidget::Drawing> *drawings : {&kept, &listed}) {
        widget.setDrawings(*drawings);
        paint(widget);
        for (int i = 0; i < 12; ++i)
            widget.zoomOut();
        paint(widget);
        for (int i = 0; i < 12; ++i)
            widget.zoomIn();
    }
    return 0;
}
