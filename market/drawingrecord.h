#pragma once

#include "market/drawingpoint.h"
#include "market/drawingtool.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <limits>

// A drawing as the server stores it, per user, symbol and account: a tool type, its anchors and
// a colour. Drawings are created and deleted, never edited.
struct DrawingRecord
{
    QString id; // the server's id; empty until the server stored it
    DrawingTool toolType;
    QList<DrawingPoint> points;
    QString color; // "#rrggbb"
};

// The most drawings of one symbol a chart takes from a list answer; the rest are left out.
constexpr qsizetype maxListedDrawings = 1000;
// The latest anchor time a drawing may have: the last millisecond of the year 9999.
constexpr qint64 maxDrawingTime = 253402300799999;

// The colour of a drawing that names none, "#e0e0e0".
QString defaultDrawingColor();

// One element of the list answer (or the create answer): "id" only as a JSON string, each
// point's "time" as a string of digits or a JSON number, "price" as a number or a numeric
// string, the colour from "style"."color" with the default when it is missing or empty. The
// tool type is read by its name but not checked: a name of no tool here reads as Unknown.
DrawingRecord readDrawing(const QJsonObject &object);

// Whether every anchor lies where a chart can show it: a time from the epoch to maxDrawingTime,
// a finite price no further from zero than the highest plausible price.
bool hasUsablePoints(const DrawingRecord &drawing);

// The list answer, skipping elements whose tool type is not one of the five names (matched
// exactly) or whose points are not usable, and stopping after limit drawings.
QList<DrawingRecord> parseDrawings(const QJsonArray &array,
                                   qsizetype limit = std::numeric_limits<qsizetype>::max());

// The body of the create request: "symbol", "toolType", "points" with each time as a string of
// digits, "style" with the colour, and "accountId" only when an account is active.
QJsonObject drawingBody(const DrawingRecord &drawing, const QString &symbol,
                        const QString &accountId);
