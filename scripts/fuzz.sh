#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, ASan and UBSan (build/fuzz) and runs
# each for SECONDS (default 60) on a copy of its seed corpus with the protocol dictionary.
# New inputs stay in build/fuzz/corpus; a crash leaves its input in build/fuzz/findings and
# makes the script fail. Copy a finding into tests/fuzz/corpus/NAME to keep it as a regression
# input of the test command.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/install-deps.sh" fuzz

build="$root/build/fuzz"
targets=(records feed candles drawings drawingpaint chartsettings alerts publicconfig appcast)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/findings"
status=0
for name in "${targets[@]}"; do
    work="$build/corpus/$name"
    mkdir -p "$work"
    log="$build/fuzz_$name.log"
    if "$build/tests/fuzz/fuzz_$name" "$work" "$root/tests/fuzz/corpus/$name" \
        -dict="$root/tests/fuzz/korvane.dict" -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$build/findings/$name-" \
        -print_final_stats=1 >"$log" 2>&1; then
        runs="$(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
        echo "fuzz_$name: $runs executions in ${seconds} s, no finding"
    else
        echo "fuzz_$name: FINDING, see $log and $build/findings/" >&2
        status=1
    fi
done
exit $status
