#!/usr/bin/env bash
# Builds the simulator and the feed benchmark, starts a fresh simulator on a free loopback port
# and drives it with N feed clients. Usage: bench/sim/run-feed-bench.sh [clients] [seconds] [rate]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD_DIR:-$root/build/sim-bench}"
clients="${1:-50}"
seconds="${2:-20}"
rate="${3:-4}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF \
      -DKORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target korvane-sim bench_sim_feed >/dev/null

data="$(mktemp -d)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null \
        || shuf -i 20000-60000 -n 1)"
"$build/sim/korvane-sim" --listen "127.0.0.1:$port" --data "$data" --rate "$rate" --quiet >"$data/sim.log" 2>&1 &
sim_pid=$!
cleanup() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$data"; }
trap cleanup EXIT
for _ in $(seq 100); do grep -q "listening on" "$data/sim.log" && break; sleep 0.05; done
"$build/bench/sim/bench_sim_feed" --url "http://127.0.0.1:$port" --clients "$clients" --seconds "$seconds"
echo "simulator CPU time: $(ps -o cputime= -p "$sim_pid")"
