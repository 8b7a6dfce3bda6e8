#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not there yet; each
# argument NAME adds the list scripts/debian-packages-NAME.txt (for example "bench").
# Only apt runs as root: directly when the caller is root, else through sudo, else (on a box
# without sudo, from a terminal) through su, which asks for root's password. apt's own output
# is shown only when it fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here/debian-packages.txt")
for extra in "$@"; do
    lists+=("$here/debian-packages-$extra.txt")
done
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
printf -v names '%q ' "${missing[@]}"
printf -v into '%q' "$log"
install="{ apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
--no-install-recommends $names; } > $into 2>&1"
if [ "$(id -u)" -eq 0 ]; then
    as_root=(sh -c)
elif command -v sudo > /dev/null; then
    as_root=(sudo sh -c)
elif [ -t 0 ]; then
    echo "install-deps: no sudo here; su asks for root's password to run apt-get"
    as_root=(su root -c)
else
    echo "install-deps: these Debian packages are missing and only root may install them:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
echo "installing Debian packages: ${missing[*]}"
if ! "${as_root[@]}" "$install"; then
    cat "$log" >&2
    echo "install-deps: apt-get failed (its output is above)" >&2
    exit 1
fi
echo "installed: ${missing[*]}"
