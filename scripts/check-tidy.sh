#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy, in parallel, over the product's sources as the
# build folder BUILD compiles them (its compile_commands.json, all generated files in place).
# Fails, naming each finding, when there is any. --all reads the simulator and the suites too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: check-tidy.sh BUILD [--all]}"
# The layer folders, as their CMakeLists.txt declare them.
folders="$(grep -l '^korvane_layer(' "$root"/*/CMakeLists.txt | xargs -n1 dirname |
    xargs -n1 basename | paste -sd '|')"
if [ "${2:-}" = "--all" ]; then
    folders="$folders|sim|tests"
fi
escaped="$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
# Without the line per file and the count of the headers' suppressed warnings (which may follow
# a finding's colour codes).
esc=$'\e'
quiet="^($esc\\[[0-9;]*m)*([0-9]+ warnings? generated\\.|clang-tidy(-[0-9]+)? .*)$"
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "^$escaped/($folders)/" 2>&1 |
    { grep -v -E "$quiet" || true; }
echo "clang-tidy found nothing in $(printf '%s' "$folders" | tr '|' ' ')"
