#!/usr/bin/env bash
# Start-up benchmark of the terminal. Prints
#   1. process start to the login dialog's first paint, median of several runs, with the
#      simulator answering the public configuration at once, against the floor of a bare Qt
#      Widgets dialog program built the same way and timed in the same run, and their ratio;
#   2. the resident memory after logging in with the simulator's symbols streaming for a
#      minute (KORVANE_BENCH_SECONDS).
# Targets: at most 1.5 times the floor, under 150 MB resident.
# Runs on the current X display, or on a private Xvfb when there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD_DIR:-$root/build/bench}"
runs="${KORVANE_BENCH_RUNS:-11}"
seconds="${KORVANE_BENCH_SECONDS:-60}"
jobs="${KORVANE_BENCH_JOBS:-4}"

if [ -z "${KORVANE_BENCH_NO_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j "$jobs" --target bench_startup_floor bench_startup_terminal korvane-sim >/dev/null
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # shellcheck source=private-xvfb.sh
    source "$root/bench/startup/private-xvfb.sh"
    start_private_xvfb "$work"
fi
export QT_QPA_PLATFORM=xcb

# The terminal's settings and temporary files stay in the run's own folder.
mkdir -p "$work/config/Korvane" "$work/tmp" "$work/sim"
export XDG_CONFIG_HOME="$work/config"
export TMPDIR="$work/tmp"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
"$build/sim/korvane-sim" --listen "127.0.0.1:$port" --data "$work/sim" --seed 1 --quiet &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
printf '[auth]\nserverUrl=http://127.0.0.1:%s\nremember=false\n' "$port" > "$XDG_CONFIG_HOME/Korvane/Terminal.conf"

export KORVANE_BENCH_RUNS="$runs" KORVANE_BENCH_SECONDS="$seconds"
export KORVANE_BENCH_FLOOR="$build/bench/startup/bench_startup_floor"
export KORVANE_BENCH_TERMINAL="$build/bench/startup/bench_startup_terminal"
export KORVANE_BENCH_EMAIL="demo@korvane.test" KORVANE_BENCH_PASSWORD="demo"

driver() {
python3 - <<'PY'
import os, statistics, subprocess, time

def first_paint(binary, extra_env):
    env = dict(os.environ, **extra_env)
    start = time.time_ns()
    out = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=60).stdout
    values = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if "first-paint-ns" not in values:
        raise SystemExit(f"{binary}: no first paint reported:\n{out}")
    return (int(values["first-paint-ns"]) - start) / 1e6

runs = int(os.environ["KORVANE_BENCH_RUNS"])
floor, terminal = [], []
# Alternating, so that both see the same machine load; the first pair warms the caches.
for i in range(runs + 1):
    f = first_paint(os.environ["KORVANE_BENCH_FLOOR"], {})
    t = first_paint(os.environ["KORVANE_BENCH_TERMINAL"], {"KORVANE_BENCH_MODE": "paint"})
    if i:
        floor.append(f)
        terminal.append(t)
fm, tm = statistics.median(floor), statistics.median(terminal)
print(f"first paint, median of {runs}: floor {fm:.1f} ms, terminal {tm:.1f} ms, "
      f"ratio {tm / fm:.2f} (target <= 1.50)")
print(f"  floor    min {min(floor):.1f}  max {max(floor):.1f} ms")
print(f"  terminal min {min(terminal):.1f}  max {max(terminal):.1f} ms")

seconds = int(os.environ["KORVANE_BENCH_SECONDS"])
env = dict(os.environ, KORVANE_BENCH_MODE="memory")
out = subprocess.run([os.environ["KORVANE_BENCH_TERMINAL"]], env=env, capture_output=True,
                     text=True, timeout=seconds + 120).stdout
values = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
if "rss-kb" not in values:
    raise SystemExit(f"memory run reported nothing:\n{out}")
rss, hwm = int(values["rss-kb"]) / 1024, int(values["hwm-kb"]) / 1024
print(f"resident after login and {seconds} s of streaming: {rss:.1f} MB "
      f"(peak {hwm:.1f} MB, target < 150 MB)")
PY
}

# The credential store is the real one when a session bus and gnome-keyring are at hand.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null \
    && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export -f driver
    dbus-run-session -- "$root/scripts/with-keyring.sh" bash -c driver
else
    driver
fi
