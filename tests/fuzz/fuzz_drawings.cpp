// The drawings list answer: only the five tools survive, and each survivor's create body reads
// back as the same drawing.
#include "fuzzsupport.h"

#include "market/drawingrecord.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<DrawingRecord> drawings = parseDrawings(fuzzJson(data, size).array());
    for (const DrawingRecord &drawing : drawings) {
        if (!drawing.toolType.isKnown())
            __builtin_trap();
        const QJsonObject body = drawingBody(drawing, QStringLiteral("EURUSD"), QString());
        const DrawingRecord again = readDrawing(body);
        if (again.toolType != drawing.toolType || again.points.size() != drawing.points.size())
            __builtin_trap();
    }
    return 0;
}
