#!/usr/bin/env bash
# Processor time of the terminal while it streams: logged in against the simulator at
# KORVANE_BENCH_RATE (50) price ticks per second, with the default layout (one chart and the
# panes), on a private Xvfb. Prints the terminal's share of one core over KORVANE_BENCH_SECONDS
# (30) without input, then over the same time with the pointer moving across the chart
# (xdotool, 50 moves per second). Targets: at most 2.5 % of one core without input, at most 4 %
# with the pointer moving. KORVANE_BENCH_CPU pins the terminal to that core.
# Release build in build/bench-cpu (KORVANE_BENCH_BUILD_DIR); KORVANE_BENCH_NO_BUILD=1 uses it
# as it is, for example a build of an earlier commit to compare with.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${KORVANE_BENCH_SECONDS:-30}"
# shellcheck source=bench-session.sh
source "$root/bench/startup/bench-session.sh"

export KORVANE_BENCH_MODE=memory KORVANE_BENCH_SECONDS=$((2 * seconds + 30))
export KORVANE_BENCH_EMAIL="demo@korvane.test" KORVANE_BENCH_PASSWORD="demo"
export KORVANE_BENCH_TERMINAL="$build/bench/startup/bench_startup_terminal" KORVANE_CPU_SECONDS="$seconds"

measure() {
python3 - <<'PY'
import os, subprocess, time

seconds = int(os.environ["KORVANE_CPU_SECONDS"])
command = [os.environ["KORVANE_BENCH_TERMINAL"]]
if os.environ.get("KORVANE_BENCH_CPU"):
    command = ["taskset", "-c", os.environ["KORVANE_BENCH_CPU"]] + command
terminal = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds():
    with open(f"/proc/{terminal.pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def share(run):
    before, start = cpu_seconds(), time.monotonic()
    run()
    return 100 * (cpu_seconds() - before) / (time.monotonic() - start)

try:
    # The session: wait for the main window, then let the chart load and settle.
    for _ in range(300):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(terminal.pid), "--name", "Korvane"],
                               capture_output=True, text=True).stdout.split()
        if found:
            break
        time.sleep(0.1)
    if not found:
        raise SystemExit("the terminal showed no main window")
    time.sleep(15)

    def geometry_of(window):
        return dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
            text=True).stdout.splitlines() if "=" in line)

    # The main window is the largest one shown now: the first one found may have been the
    # login dialog, and the pointer would then move beside the chart.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(terminal.pid),
                            "--name", "Korvane"], capture_output=True, text=True).stdout.split()
    if not found:
        raise SystemExit("the terminal showed no main window")
    geometries = [geometry_of(window) for window in found]
    geometry = max(geometries,
                   key=lambda g: int(g.get("WIDTH", 0)) * int(g.get("HEIGHT", 0)))
    x0, y0 = int(geometry.get("X", 0)), int(geometry.get("Y", 0))
    w, h = int(geometry.get("WIDTH", 1280)), int(geometry.get("HEIGHT", 800))
    print(f"main window {w}x{h} at {x0},{y0}")

    idle = share(lambda: time.sleep(seconds))

    def move():
        # Across the middle of the main window, where the chart is in the default layout.
        end = time.monotonic() + seconds
        n = 0
        while time.monotonic() < end:
            x = x0 + w // 3 + (n * 7) % (w // 3)
            y = y0 + h // 4 + (n * 5) % (h // 3)
            subprocess.run(["xdotool", "mousemove", str(x), str(y)])
            n += 1
            time.sleep(0.02)
    moving = share(move)
    print(f"terminal at {os.environ.get('KORVANE_BENCH_RATE', '50')} ticks/s, one chart and the "
          f"panes: {idle:.1f} % of one core without input (target <= 2.5 %: "
          f"{'met' if idle <= 2.5 else 'MISSED'}), {moving:.1f} % with the pointer moving "
          f"over the chart (target <= 4.0 %: {'met' if moving <= 4.0 else 'MISSED'}), "
          f"ratio {moving / max(idle, 0.01):.2f}")
finally:
    terminal.kill()
PY
}

export KORVANE_BENCH_RATE="$rate"
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null \
    && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export -f measure
    dbus-run-session -- "$root/scripts/with-keyring.sh" bash -c measure
else
    measure
fi
