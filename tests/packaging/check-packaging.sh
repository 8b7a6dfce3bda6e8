#!/usr/bin/env bash
# Installs the build into a scratch prefix and packs it as CPack would ship it, then checks
# what a desktop and apt see: the desktop entry (desktop-file-validate), the AppStream
# metainfo (appstreamcli, offline), the icons, and the files and dependencies of the .deb.
# Arguments: the build folder and a scratch folder.
set -euo pipefail
build="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
id="net.korvane.Terminal"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/stage" > "$scratch/install.log"
stage="$scratch/stage"
[ -x "$stage/bin/korvane-terminal" ] || fail "bin/korvane-terminal not installed"
# The expert process, where the terminal looks for it: ../lib/korvane-terminal from its own path.
[ -x "$stage/lib/korvane-terminal/korvane-expert" ] \
    || fail "lib/korvane-terminal/korvane-expert not installed"
desktop="$stage/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx "GenericName=Trading Terminal" "$desktop" || fail "GenericName"
grep -qx "Categories=Office;Finance;" "$desktop" || fail "Categories"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -qx "StartupWMClass=Korvane Terminal" "$desktop" || fail "StartupWMClass"
appstreamcli validate --no-net --explain "$stage/share/metainfo/$id.metainfo.xml" \
    || fail "metainfo does not validate"
for size in 16 32 48 64 128 256; do
    icon="$stage/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    # PNG header: width and height are the big-endian words at bytes 16 and 20.
    dims="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
    [ "$dims" = "${size}x${size}" ] || fail "${size}px icon is $dims"
done
# Nothing but the terminal's own files: no simulator, no tests, no headers.
extra="$(cd "$stage" && find . -type f | grep -v -E "^\./(bin/korvane-terminal|lib/korvane-terminal/korvane-expert|share/applications/$id\.desktop|share/metainfo/$id\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/$id\.png)$" || true)"
[ -z "$extra" ] || fail "unexpected installed files: $extra"

# Packing only: gzip is the quickest compression for a sanitizer build's large binary.
(cd "$build" && cpack -G DEB -B "$scratch/deb" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
    > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$(ls "$scratch"/deb/korvane-terminal_*.deb)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$' | sort > "$scratch/files"
cat > "$scratch/expected" <<LIST
/usr/bin/korvane-terminal
/usr/lib/korvane-terminal/korvane-expert
/usr/share/applications/$id.desktop
/usr/share/icons/hicolor/128x128/apps/$id.png
/usr/share/icons/hicolor/16x16/apps/$id.png
/usr/share/icons/hicolor/256x256/apps/$id.png
/usr/share/icons/hicolor/32x32/apps/$id.png
/usr/share/icons/hicolor/48x48/apps/$id.png
/usr/share/icons/hicolor/64x64/apps/$id.png
/usr/share/metainfo/$id.metainfo.xml
LIST
sort -o "$scratch/expected" "$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail ".deb lists other files"
depends="$(dpkg-deb -f "$deb" Depends)"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6websockets6 \
    libqt6multimedia6 libqt6qml6 libqt6keychain1; do
    grep -q "\b$pkg\b" <<< "$depends" || fail "Depends lacks $pkg: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = "korvane-terminal" ] || fail "package name"
echo "packaging ok: $(basename "$deb")"
rm -rf "$scratch"
