#!/usr/bin/env bash
# Builds the pane benchmarks in Release in their own folder and runs them offscreen.
# Extra arguments go to Google Benchmark (for example --benchmark_filter=Journal).
# KORVANE_BENCH_THEME=light measures the light theme (dark otherwise); KORVANE_BENCH_STYLE_DELEGATE=1
# paints the price lists with the style's own item painting, for comparison; KORVANE_BENCH_GRAB=DIR
# saves pictures of both lists there instead of measuring.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD_DIR:-$root/build/panes/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON \
    -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target bench_panes
QT_QPA_PLATFORM=offscreen "$build/bench/panes/bench_panes" --benchmark_min_time=1 "$@"
