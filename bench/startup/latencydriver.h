#pragma once

class QWidget;

// KORVANE_BENCH_MODE=latency: once the session's main window has settled, follows every price
// frame of the feed from the moment its reading thread had it to the flush of the window frame
// that shows it, separately for the Market Watch and for the first chart window, and reports
// median and 99th percentile (ns) of each, then closes the window. A frame whose prices changed
// nothing the widget paints is not counted (reported as its "-unshown" count).
namespace LatencyDriver {

void start(QWidget *mainWindow);

} // namespace LatencyDriver
