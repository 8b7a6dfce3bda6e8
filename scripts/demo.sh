#!/usr/bin/env bash
# Builds the terminal and the platform simulator, starts the simulator with a freshly seeded
# data folder on a free loopback port and runs the terminal against it; closing the terminal
# (or Ctrl+C here) stops both.
#
# The demo has a home of its own, so a user's real settings are never touched: build/demo-home
# (KORVANE_DEMO_HOME elsewhere) holds the terminal's settings (config/) and its Experts folder
# (data/), kept from one run to the next; only the simulator's data (sim/) is seeded anew at
# every start. "--fresh" starts with an empty home.
#
# The simulator's update feed names the terminal's own version, so the demo is up to date;
# KORVANE_DEMO_SIM_ARGS adds simulator options, for example "--appcast-version 1.1.0" to have
# the terminal offer an update (see sim/README.md). The simulator's fault-injection controls are on
# (loopback only), so a demo can pause prices or move one: see "Trying the safety features" in
# the README.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fresh=0
for arg in "$@"; do
    case "$arg" in
    --fresh) fresh=1 ;;
    -h | --help)
        echo "usage: $0 [--fresh]   (--fresh: forget the demo's settings and experts first)"
        exit 0
        ;;
    *)
        echo "demo.sh: unknown argument: $arg (try --help)" >&2
        exit 2
        ;;
    esac
done
"$root/scripts/install-deps.sh"

build="${KORVANE_DEMO_BUILD_DIR:-$root/build/demo}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

demo_home="${KORVANE_DEMO_HOME:-$root/build/demo-home}"
[ "$fresh" -eq 1 ] && rm -rf "$demo_home"
rm -rf "$demo_home/sim"
mkdir -p "$demo_home/config/Korvane" "$demo_home/data" "$demo_home/sim"
export XDG_CONFIG_HOME="$demo_home/config"
# The demo's Experts folder (with the two examples) is its own too.
export XDG_DATA_HOME="$demo_home/data"
echo "demo home: $demo_home (settings and Experts folder kept; --fresh starts anew)"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$build/sim/korvane-sim" ]; then
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
    version="$(sed -n 's/^project(KorvaneTerminal VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
    # shellcheck disable=SC2086 # the extra options are words on purpose
    "$build/sim/korvane-sim" --listen "127.0.0.1:$port" --data "$demo_home/sim" --seed 7 \
        --control --appcast-version "$version" ${KORVANE_DEMO_SIM_ARGS:-} &
    sim_pid=$!
    echo "demo simulator: http://127.0.0.1:$port (controls: POST /control/<action>)"
    # The simulator's new address, and nothing else of the settings changed. "Keep me signed
    # in" starts unticked in a new home, so trying it never touches the desktop's keyring
    # unless the user asks for it. The simulator also serves the update feed.
    python3 "$root/scripts/demo-settings.py" "$XDG_CONFIG_HOME/Korvane/Terminal.conf" \
        "http://127.0.0.1:$port"
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
fi

"$build/korvane-terminal"
