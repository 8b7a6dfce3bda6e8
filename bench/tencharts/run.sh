#!/usr/bin/env bash
# Builds the ten-chart benchmark (Release, its own build folder) and runs it on a private Xvfb,
# so that every frame is flushed to a window system as on screen. KORVANE_BENCH_CPU pins it to
# that core; KORVANE_BENCH_RATE and KORVANE_BENCH_SECONDS as in the program's header.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD_DIR:-$root/build/bench-tencharts}"
if [ -z "${KORVANE_BENCH_NO_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON \
        -DKORVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "${KORVANE_BENCH_JOBS:-4}" --target bench_tencharts >/dev/null
fi
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../startup/private-xvfb.sh
source "$root/bench/startup/private-xvfb.sh"
start_private_xvfb "$work"
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
pin=()
if [ -n "${KORVANE_BENCH_CPU:-}" ]; then
    pin=(taskset -c "$KORVANE_BENCH_CPU")
fi
"${pin[@]}" "$build/bench/tencharts/bench_tencharts" 2>/dev/null
