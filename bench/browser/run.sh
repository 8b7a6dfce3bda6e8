#!/usr/bin/env bash
# The chart against a chart in the browser: installs Debian's Chromium and the pinned
# lightweight-charts package (package.json), draws the native benchmark's content (100,000
# candles, volume, three moving averages, 1600 x 900) in headless Chromium and times a whole
# paint, a crosshair move and a live tick in the page (page.html, bench.js), then runs the
# native chart benchmark in the same run and prints both with their ratios. Target: at least
# 5 times faster on each. KORVANE_BENCH_CPU pins both to that core; KORVANE_BENCH_SAMPLES (300)
# frames of each kind in the page.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
"$root/scripts/install-deps.sh" bench browser
build="${KORVANE_BENCH_BUILD:-$root/build/bench-chart}"
page="$root/build/bench-browser"
samples="${KORVANE_BENCH_SAMPLES:-300}"
mkdir -p "$page"
cp "$here/package.json" "$here/page.html" "$here/bench.js" "$page/"
if [ ! -f "$page/node_modules/lightweight-charts/package.json" ] ||
    ! grep -q '"version": "5.4.0"' "$page/node_modules/lightweight-charts/package.json"; then
    (cd "$page" && npm install --no-audit --no-fund --silent >/dev/null)
fi
cp "$page/node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js" "$page/"

pin=()
if [ -n "${KORVANE_BENCH_CPU:-}" ]; then
    pin=(taskset -c "$KORVANE_BENCH_CPU")
fi
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
"${pin[@]}" chromium --headless=new --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --window-size=1600,900 --enable-logging=stderr --v=0 \
    "file://$page/page.html?samples=$samples" 2>"$work/console" >/dev/null &
pids+=($!)
for _ in $(seq 600); do
    grep -q 'BENCH-DONE\|BENCH-ERROR' "$work/console" 2>/dev/null && break
    sleep 0.5
done
if ! grep -q 'BENCH-DONE' "$work/console"; then
    echo "the page reported no figures:" >&2
    grep 'BENCH\|CONSOLE' "$work/console" >&2 || tail -5 "$work/console" >&2
    exit 1
fi
grep -o '"BENCH [a-z]* [0-9.]* [0-9.]*"' "$work/console" | tr -d '"' > "$work/browser"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KORVANE_BUILD_JOBS:-4}" --target bench_chart >/dev/null
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/chart/bench_chart" \
    --benchmark_filter='interleaved/100000' 2>/dev/null > "$work/native"

python3 - "$work/browser" "$work/native" <<'PY'
import re, sys

browser = {}
for line in open(sys.argv[1]):
    _, name, median, p95 = line.split()
    browser[name] = (float(median), float(p95))
native = {}
for line in open(sys.argv[2]):
    match = re.match(r"(korvane [a-z -]+?)\s+100000\s+([0-9.]+)\s+([0-9.]+)$", line.strip())
    if match:
        native[match.group(1)] = (float(match.group(2)), float(match.group(3)))
pairs = [("whole paint", "whole", "korvane same content"),
         ("crosshair move", "mouse", "korvane mouse-move paint"),
         ("live tick", "tick", "korvane tick paint")]
print("Chart of 100000 candles, volume, three averages, 1600 x 900 (ms; the browser's sample is "
      "the call and its frame with the canvas rastered)")
print(f"{'':16} {'browser median':>14} {'p95':>8} {'korvane median':>15} {'p95':>8} {'ratio':>7}")
met = True
for label, theirs, ours in pairs:
    b, k = browser[theirs], native[ours]
    ratio = b[0] / k[0]
    met = met and ratio >= 5
    print(f"{label:16} {b[0]:14.3f} {b[1]:8.3f} {k[0]:15.3f} {k[1]:8.3f} {ratio:6.1f}x")
print(f"Target at least 5x faster than the browser chart on each (medians): "
      f"{'met' if met else 'MISSED'}")
PY
