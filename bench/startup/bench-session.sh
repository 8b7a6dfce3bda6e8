# Sourced by the scripts that run the terminal signed in (root set by the caller): the Release
# build in build/bench-cpu (KORVANE_BENCH_BUILD_DIR; KORVANE_BENCH_NO_BUILD=1 uses it as it is),
# a private Xvfb, the simulator at KORVANE_BENCH_RATE ticks per second (50) on a free loopback
# port, and a settings folder of its own that points at it. Everything it starts is stopped and
# its temporary folder removed when the caller exits.
"$root/scripts/install-deps.sh" bench
build="${KORVANE_BENCH_BUILD_DIR:-$root/build/bench-cpu}"
rate="${KORVANE_BENCH_RATE:-50}"
if [ -z "${KORVANE_BENCH_NO_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j "${KORVANE_BENCH_JOBS:-4}" --target bench_startup_terminal korvane-sim >/dev/null
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=private-xvfb.sh
source "$root/bench/startup/private-xvfb.sh"
start_private_xvfb "$work"
export QT_QPA_PLATFORM=xcb

mkdir -p "$work/config/Korvane" "$work/tmp" "$work/sim"
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
"$build/sim/korvane-sim" --listen "127.0.0.1:$port" --data "$work/sim" --seed 1 --quiet \
    --rate "$rate" &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
printf '[auth]\nserverUrl=http://127.0.0.1:%s\nremember=false\n' "$port" \
    > "$XDG_CONFIG_HOME/Korvane/Terminal.conf"
