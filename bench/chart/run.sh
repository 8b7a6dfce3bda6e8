#!/bin/bash
# Builds the chart benchmark (Release, its own build folder) and runs it; the summary at the
# end has median and 95th-percentile paint times and the ratios to the two peers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD:-$root/build/bench-chart}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KORVANE_BUILD_JOBS:-4}" --target bench_chart
QT_QPA_PLATFORM=offscreen "$build/bench/chart/bench_chart" "$@"
