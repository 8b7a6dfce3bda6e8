#!/bin/bash
# Builds the expert benchmark (Release, its own build folder) and runs it. It prints the cost
# of one OnTick of each example expert at 10 000 and 100 000 candles against the 50 µs target,
# the GUI-thread cost of one price message with ten charts each running MA_Cross in its
# process, the cost of a tick with and without the watchdog, and for ten experts fed 50 prices
# a second the time from a price to OnTick and the GUI thread's share per price and expert;
# then the Strategy Tester: MA_Cross over 100 000 M1 bars against its native floor,
# optimisation on all cores against one worker, and the GUI thread during a run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD:-$root/build/bench-experts}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KORVANE_BUILD_JOBS:-4}" --target bench_experts bench_tester
QT_QPA_PLATFORM=offscreen "$build/bench/experts/bench_experts" "$@"
QT_QPA_PLATFORM=offscreen "$build/bench/experts/bench_tester"
