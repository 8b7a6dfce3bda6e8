#pragma once

class QWidget;

// KORVANE_BENCH_MODE=window: once the session's main window has settled, drives its first
// chart window with synthetic mouse moves and prices, each followed by the paint and flush the
// toolkit does for it, and reports the costs (median and 95th percentile in ns) against a
// whole repaint of the chart window measured the same way, then closes the window.
namespace WindowDriver {

void start(QWidget *mainWindow);

} // namespace WindowDriver
