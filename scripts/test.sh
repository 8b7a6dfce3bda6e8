#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer out of tree, builds it
# again with clang (both warning-free), runs clang-tidy over the product's sources and runs every
# test on the offscreen platform with a real Secret Service. Exits non-zero on any warning,
# finding, failure or sanitizer report.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"

build="${KORVANE_TEST_BUILD_DIR:-$root/build/test}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON \
    -DKORVANE_BUILD_TESTS=ON -DKORVANE_WERROR=ON
cmake --build "$build" -j "$jobs"

# The second compiler, without sanitizers; clang-tidy reads the sources as this build compiles
# them.
# The product and the simulator again with clang, for its warnings and for clang-tidy. The
# suites are built by GCC alone: a second build of them took a third of the test's time on two
# cores and tells no more about the product.
clang_build="${KORVANE_TEST_CLANG_BUILD_DIR:-$root/build/test-clang}"
CXX=clang++ cmake -S "$root" -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build "$clang_build" -j "$jobs"
"$root/scripts/check-tidy.sh" "$clang_build"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizer/ubsan.supp"

# A session bus started by root where the file limit is capped (a container) says it could not
# raise the limit; that is no failure, and the only line taken out of the output.
dbus-run-session -- "$root/scripts/with-keyring.sh" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 \
    2> >(grep --line-buffered -v -E \
        '^dbus-daemon\[[0-9]+\]: .*Failed to set fd limit to [0-9]+: Operation not permitted$' >&2)

# KORVANE_FUZZ_SECONDS=N also runs every fuzz target for N seconds (the suite above only
# replays their corpora).
if [ -n "${KORVANE_FUZZ_SECONDS:-}" ]; then
    "$root/scripts/fuzz.sh" "$KORVANE_FUZZ_SECONDS"
fi
