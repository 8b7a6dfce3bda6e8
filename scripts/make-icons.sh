#!/usr/bin/env bash
# Draws the application icon at the sizes desktops ask for (hicolor 16 to 256 pixels) from our
# logo, resources/logo.png, into resources/icons/. The results are committed; run this again
# only when the logo changes. Needs ImageMagick (in scripts/debian-packages.txt).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/icons"
mkdir -p "$out"
for size in 16 32 48 64 128; do
    convert "$root/resources/logo.png" -filter Lanczos -resize "${size}x${size}" -strip \
        -define png:exclude-chunks=date,time "PNG32:$out/$size.png"
done
cp "$root/resources/logo.png" "$out/256.png"
