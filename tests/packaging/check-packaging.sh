#!/usr/bin/env bash
# Installs the build into a scratch prefix and packs it as CPack would ship it, then checks
# what a desktop and apt see: the desktop entry (desktop-file-validate), the AppStream
# metainfo (appstreamcli, offline, pedantic), the icons, the files and dependencies of the .deb
# and Debian's own judgement of it (lintian, clean at its default level).
# Arguments: the build folder and a folder for the scratch folders; every run has its own, so
# that runs sharing a build folder do not meet.
set -euo pipefail
build="$1"
mkdir -p "$2"
scratch="$(mktemp -d "$2/scratch.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
id="net.korvane.Terminal"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/stage" > "$scratch/install.log"
stage="$scratch/stage"
[ -x "$stage/bin/korvane-terminal" ] || fail "bin/korvane-terminal not installed"
# The expert process, where the terminal looks for it: ../lib/korvane-terminal from its own path.
[ -x "$stage/lib/korvane-terminal/korvane-expert" ] \
    || fail "lib/korvane-terminal/korvane-expert not installed"
desktop="$stage/share/applications/$id.desktop"
# desktop-file-validate exits 0 on warnings and hints: clean means it says nothing.
validation="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop entry does not validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
grep -qx "GenericName=Trading Terminal" "$desktop" || fail "GenericName"
grep -qx "Categories=Office;Finance;" "$desktop" || fail "Categories"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -qx "StartupWMClass=Korvane Terminal" "$desktop" || fail "StartupWMClass"
# Pedantic passes; its one remark is the reverse-DNS id's capital, which the installed
# desktop entry and the window's application id share.
appstreamcli validate --no-net --pedantic --explain "$stage/share/metainfo/$id.metainfo.xml" \
    || fail "metainfo does not validate"
for size in 16 32 48 64 128 256; do
    icon="$stage/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    # PNG header: width and height are the big-endian words at bytes 16 and 20.
    dims="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
    [ "$dims" = "${size}x${size}" ] || fail "${size}px icon is $dims"
done
# Nothing but the terminal's own files: no simulator, no tests, no headers.
extra="$(cd "$stage" && find . -type f | grep -v -E "^\./(bin/korvane-terminal|lib/korvane-terminal/korvane-expert|share/applications/$id\.desktop|share/metainfo/$id\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/$id\.png|share/man/man1/korvane-terminal\.1\.gz|share/doc/korvane-terminal/(copyright|changelog\.gz))$" || true)"
[ -z "$extra" ] || fail "unexpected installed files: $extra"

# Packing only: gzip is the quickest compression for a sanitizer build's large binary. Stripped
# as the Release package is, so that lintian judges what ships.
(cd "$build" && cpack -G DEB -B "$scratch/deb" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
    -D CPACK_STRIP_FILES=ON > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$(ls "$scratch"/deb/korvane-terminal_*.deb)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$' | sort > "$scratch/files"
cat > "$scratch/expected" <<LIST
/usr/bin/korvane-terminal
/usr/lib/korvane-terminal/korvane-expert
/usr/share/applications/$id.desktop
/usr/share/doc/korvane-terminal/changelog.gz
/usr/share/doc/korvane-terminal/copyright
/usr/share/icons/hicolor/128x128/apps/$id.png
/usr/share/icons/hicolor/16x16/apps/$id.png
/usr/share/icons/hicolor/256x256/apps/$id.png
/usr/share/icons/hicolor/32x32/apps/$id.png
/usr/share/icons/hicolor/48x48/apps/$id.png
/usr/share/icons/hicolor/64x64/apps/$id.png
/usr/share/man/man1/korvane-terminal.1.gz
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
version="$(dpkg-deb -f "$deb" Version)"
dpkg-deb -x "$deb" "$scratch/unpacked"
head -n 1 < <(zcat "$scratch/unpacked/usr/share/doc/korvane-terminal/changelog.gz") \
    | grep -q "^korvane-terminal ($version) " || fail "the changelog's first entry is not $version"

# lintian at its default level (errors and warnings), and the hardening it reports only as
# information: bound and read-only relocations and a position-independent program always,
# fortified calls where the build is optimised without sanitizers.
lintian_args=()
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
lintian "${lintian_args[@]}" --fail-on error,warning "$deb" > "$scratch/lintian.log" 2>&1 \
    || { cat "$scratch/lintian.log"; fail "lintian"; }
[ ! -s "$scratch/lintian.log" ] || { cat "$scratch/lintian.log"; fail "lintian has remarks"; }
hardening=hardening-no-relro,hardening-no-bindnow,hardening-no-pie
if grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=(Release|RelWithDebInfo|MinSizeRel)$' "$build/CMakeCache.txt" \
    && ! grep -qE '^KORVANE_(SANITIZE|FUZZ):BOOL=ON$' "$build/CMakeCache.txt"; then
    hardening+=,hardening-no-fortify-functions
fi
lintian "${lintian_args[@]}" -I --tags "$hardening" "$deb" > "$scratch/hardening.log" 2>&1 || true
[ ! -s "$scratch/hardening.log" ] || { cat "$scratch/hardening.log"; fail "hardening"; }
echo "packaging ok: $(basename "$deb"), lintian clean"
