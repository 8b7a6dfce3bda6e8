#!/usr/bin/env bash
# Builds a Release terminal and its Debian package with CPack. Prints the package's path;
# install it with: sudo apt install ./build/package/korvane-terminal_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${KORVANE_PACKAGE_BUILD_DIR:-$root/build/package}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF "$@"
cmake --build "$build" -j "$(nproc)" --target korvane-terminal korvane-expert
(cd "$build" && cpack -G DEB -B "$build")
ls "$build"/korvane-terminal_*.deb
