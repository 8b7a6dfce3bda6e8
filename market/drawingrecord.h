#pragma once

#include "market/drawingpoint.h"
#include "market/drawingtool.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <limits>
#include <utility>

// How a drawing's lines are stroked.
enum class DrawingLineStyle : quint8
{
    Solid,
    Dashed,
    Dotted,
};

// The levels of a Fibonacci drawing, from its first anchor's price (0) to its second's (1).
constexpr std::array<double, 7> fibonacciLevelRatios{0.0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0};
// Every level shown: one bit per ratio, in the order above.
constexpr quint8 allFibonacciLevels = 0x7f;

// A drawing as the server stores it, per user, symbol and account: a tool type, its anchors and
// its look. The server has no request to change a stored drawing: an edited drawing is stored
// anew and the old one deleted.
struct DrawingRecord
{
    DrawingRecord() = default;
    DrawingRecord(QString id, DrawingTool toolType, QList<DrawingPoint> points, QString color)
        : id(std::move(id)), toolType(toolType), points(std::move(points)), color(std::move(color))
    {
    }

    QString id; // the server's id; empty until the server stored it
    DrawingTool toolType;
    QList<DrawingPoint> points;
    QString color; // "#rrggbb"
    int width = 1;
    DrawingLineStyle lineStyle = DrawingLineStyle::Solid;
    quint8 fibonacciLevels = allFibonacciLevels;
    // The "style" object as it came, members this terminal does not know included: they are
    // sent back unchanged with every edit.
    QJsonObject style;
};

// The widest line a drawing may have.
constexpr int maxDrawingWidth = 4;

// The most drawings of one symbol a chart takes from a list answer; the rest are left out.
constexpr qsizetype maxListedDrawings = 1000;
// The latest anchor time a drawing may have: the last millisecond of the year 9999.
constexpr qint64 maxDrawingTime = 253402300799999;

// The colour of a drawing that names none, "#e0e0e0".
QString defaultDrawingColor();

// One element of the list answer (or the create answer): "id" only as a JSON string, each
// point's "time" as a string of digits or a JSON number, "price" as a number or a numeric
// string, the colour from "style"."color" with the default when it is missing or empty. The
// style's "width" (1 to maxDrawingWidth), "line" ("solid", "dash", "dot") and, for Fibonacci,
// "levels" (the ratios shown) read their defaults when missing or out of range. The tool type is
// read by its name but not checked: a name of no tool here reads as Unknown.
DrawingRecord readDrawing(const QJsonObject &object);

// Whether every anchor lies where a chart can show it: a time from the epoch to maxDrawingTime,
// a finite price no further from zero than the highest plausible price.
bool hasUsablePoints(const DrawingRecord &drawing);

// The list answer, skipping elements whose tool type is not one of the five names (matched
// exactly) or whose points are not usable, and stopping after limit drawings.
QList<DrawingRecord> parseDrawings(const QJsonArray &array,
                                   qsizetype limit = std::numeric_limits<qsizetype>::max());

// The "style" object of a drawing: the one it came with, its known members written over.
// Defaults a record came without stay unsaid.
QJsonObject drawingStyle(const DrawingRecord &drawing);

// The body of the create request: "symbol", "toolType", "points" with each time as a string of
// digits, "style" (drawingStyle), and "accountId" only when an account is active.
QJsonObject drawingBody(const DrawingRecord &drawing, const QString &symbol,
                        const QString &accountId);
