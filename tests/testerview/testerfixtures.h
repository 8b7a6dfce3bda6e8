#pragma once

#include "experts/testerreport.h"
#include "tester/testeroptimiser.h"

// Small reports and result rows whose every figure is known.
namespace TesterFixtures {

// 2026-11-02 00:00 UTC, a Monday.
constexpr qint64 monday = 1793577600000;
constexpr qint64 hourMs = 3600000;

// EURUSD H1 from a deposit of 10,000 with a 10 % target, a 5 % daily limit and a 10 % maximum
// loss; five bars over two days, three trades (the last one lost), failed on day 2.
TesterReport report();

TesterResultRow row(qint64 index, double fast, double netProfit, TesterVerdict::Kind kind, int day);

} // namespace TesterFixtures
