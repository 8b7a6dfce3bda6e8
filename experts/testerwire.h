#pragma once

#include "experts/expertwire.h"
#include "experts/testerreport.h"
#include "experts/testersettings.h"

// The fields of a test on the expert channel: what the terminal hands a test's child and what
// comes back. Readers check every field, as the rest of the channel does; a value out of its
// range makes the reader fail.
namespace TesterWire {

// The most trades or points in one frame, well inside the child's frame limit.
constexpr int tradesPerFrame = 200;
constexpr int pointsPerFrame = 1000;

struct Test
{
    TesterSettings settings; // the fields the replay uses; expert, period and inputs are not sent
    qint64 barMs = 0;
    int orderLimit = 10;
    qint64 orderWindowMs = 60000;
    int maxLines = 1000;
};

void writeTest(ExpertWire::Writer &out, const Test &test);
bool readTest(ExpertWire::Reader &in, Test *test);

void writeTrade(ExpertWire::Writer &out, const TesterTrade &trade);
bool readTrade(ExpertWire::Reader &in, TesterTrade *trade);
void writePoint(ExpertWire::Writer &out, const TesterPoint &point);
TesterPoint readPoint(ExpertWire::Reader &in);
void writeFigures(ExpertWire::Writer &out, const TesterFigures &figures);
TesterFigures readFigures(ExpertWire::Reader &in);
void writeVerdict(ExpertWire::Writer &out, const TesterVerdict &verdict);
bool readVerdict(ExpertWire::Reader &in, TesterVerdict *verdict);

} // namespace TesterWire
