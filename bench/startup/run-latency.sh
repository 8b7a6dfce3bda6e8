#!/usr/bin/env bash
# Price to screen: logged in against the simulator (KORVANE_BENCH_RATE, 50 ticks per second)
# with the default layout on a private Xvfb, every price frame is followed from the moment the
# feed's reading thread had it off the socket to the flush of the window frame that shows it,
# for the Market Watch and for the chart. Three runs (KORVANE_BENCH_RUNS) of 30 s each; prints
# each run's median and 99th percentile and their min / median / max with the machine's load.
# Target: at most 45 ms at the 99th percentile (the 40 ms frame clock plus its paint).
# Release build in build/bench-cpu (KORVANE_BENCH_BUILD_DIR), shared with run-cpu.sh;
# KORVANE_BENCH_NO_BUILD=1 uses it as it is. KORVANE_BENCH_CPU pins the terminal to that core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench-session.sh
source "$root/bench/startup/bench-session.sh"

export KORVANE_BENCH_MODE=latency
export KORVANE_BENCH_EMAIL="demo@korvane.test" KORVANE_BENCH_PASSWORD="demo"
export KORVANE_BENCH_TERMINAL="${KORVANE_BENCH_TERMINAL:-$build/bench/startup/bench_startup_terminal}" KORVANE_BENCH_RATE="$rate"
export KORVANE_BENCH_RUNS="${KORVANE_BENCH_RUNS:-3}"

measure() {
python3 - <<'PY'
import os, statistics, subprocess

command = [os.environ["KORVANE_BENCH_TERMINAL"]]
if os.environ.get("KORVANE_BENCH_CPU"):
    command = ["taskset", "-c", os.environ["KORVANE_BENCH_CPU"]] + command
runs = []
for run in range(int(os.environ["KORVANE_BENCH_RUNS"])):
    load = open("/proc/loadavg").read().split()[0]
    done = subprocess.run(command, capture_output=True, text=True, timeout=180)
    out = done.stdout
    values = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if "watch-p99-ns" not in values or min(int(values["watch-count"]),
                                           int(values["chart-count"])) <= 0:
        raise SystemExit(f"the latency run reported nothing:\n{out}{done.stderr[-3000:]}")
    ms = {key: int(value) / 1e6 for key, value in values.items() if key.endswith("-ns")}
    runs.append(ms)
    print(f"run {run + 1} (load {load}): Market Watch median {ms['watch-median-ns']:.1f} ms, "
          f"p99 {ms['watch-p99-ns']:.1f} ms ({values['watch-count']} frames, "
          f"{values['watch-unshown']} changed nothing shown); chart median "
          f"{ms['chart-median-ns']:.1f} ms, p99 {ms['chart-p99-ns']:.1f} ms "
          f"({values['chart-count']} frames, {values['chart-unshown']} changed nothing shown)")

print(f"price to screen at {os.environ['KORVANE_BENCH_RATE']} ticks/s, socket to flushed frame "
      f"(ms), {len(runs)} runs: min / median / max")
met = True
for name, key in (("Market Watch", "watch"), ("chart", "chart")):
    for q in ("median", "p99"):
        values = [run[f"{key}-{q}-ns"] for run in runs]
        print(f"{name:13} {q:6} {min(values):6.1f} {statistics.median(values):6.1f} "
              f"{max(values):6.1f}")
    met = met and max(run[f"{key}-p99-ns"] for run in runs) <= 45
print(f"Target p99 <= 45 ms in every run: {'met' if met else 'MISSED'}")
PY
}

if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null \
    && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export -f measure
    dbus-run-session -- "$root/scripts/with-keyring.sh" bash -c measure
else
    measure
fi
