#!/usr/bin/env bash
# The cost of a mouse move and of a price in the terminal's own window: logged in against the
# simulator (KORVANE_BENCH_RATE, 50 ticks per second) with the default layout on a private
# Xvfb, the first chart window is driven from inside the process with synthetic mouse moves and
# prices, each followed by the toolkit's paint and flush of what it asked for. Prints median and
# 95th percentile of each against a whole repaint of the chart window in the same run.
# Target: a mouse move at most 0.25 ms (median).
# Release build in build/bench-cpu (KORVANE_BENCH_BUILD_DIR), shared with run-cpu.sh;
# KORVANE_BENCH_NO_BUILD=1 uses it as it is. KORVANE_BENCH_CPU pins the terminal to that core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench-session.sh
source "$root/bench/startup/bench-session.sh"

export KORVANE_BENCH_MODE=window
export KORVANE_BENCH_EMAIL="demo@korvane.test" KORVANE_BENCH_PASSWORD="demo"
export KORVANE_BENCH_TERMINAL="${KORVANE_BENCH_TERMINAL:-$build/bench/startup/bench_startup_terminal}" KORVANE_BENCH_RATE="$rate"

measure() {
python3 - <<'PY'
import os, subprocess

command = [os.environ["KORVANE_BENCH_TERMINAL"]]
if os.environ.get("KORVANE_BENCH_CPU"):
    command = ["taskset", "-c", os.environ["KORVANE_BENCH_CPU"]] + command
out = subprocess.run(command, capture_output=True, text=True, timeout=180).stdout
values = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
if "move-median-ns" not in values:
    raise SystemExit(f"the window run reported nothing:\n{out}")
ms = {key: int(value) / 1e6 for key, value in values.items() if key.endswith("-ns")}
whole = ms["whole-median-ns"]
print(f"terminal window at {os.environ['KORVANE_BENCH_RATE']} ticks/s, one chart window with its "
      f"one-click panel, paint and flush (ms)")
print(f"{'':22} {'median':>8} {'p95':>8} {'/ whole':>8}")
for name, key in (("mouse move", "move"), ("tick", "tick"), ("whole chart repaint", "whole")):
    median, p95 = ms[f"{key}-median-ns"], ms[f"{key}-p95-ns"]
    print(f"{name:22} {median:8.3f} {p95:8.3f} {median / whole:8.3f}")
move = ms["move-median-ns"]
print(f"Target mouse move <= 0.25 ms (median): {move:.3f} ms: {'met' if move <= 0.25 else 'MISSED'}")
PY
}

if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null \
    && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export -f measure
    dbus-run-session -- "$root/scripts/with-keyring.sh" bash -c measure
else
    measure
fi
