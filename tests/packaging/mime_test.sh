#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# mime_test.sh CMAKE BUILD_DIR WAVEFORM: installs the build into a fresh prefix, builds its
# MIME database, and asks GIO (and xdg-mime) for the types of the instrument's files and of
# look-alikes; then runs the thumbnailer's command as a file manager would.
set -u
cmake=$1 build=$2 waveform=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in update-mime-database gio; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 0; }
done
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
[ -f "$prefix/share/mime/packages/wavilo.xml" ] || fail "no share/mime/packages/wavilo.xml"
[ -f "$prefix/share/thumbnailers/wavilo.thumbnailer" ] || fail "no share/thumbnailers/wavilo.thumbnailer"
update-mime-database "$prefix/share/mime" || fail "update-mime-database"

# Only the installed tree and the system's own types; nothing of the user running this.
export XDG_DATA_HOME="$work/home-data" XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_CONFIG_HOME="$work/home-config" XDG_CACHE_HOME="$work/home-cache"
mkdir -p "$XDG_DATA_HOME"

files="$work/files"
mkdir -p "$files"
cp "$waveform" "$files/WAVE1.CSV"
cp "$waveform" "$files/wave1.csv"
cp "$waveform" "$files/WAVE1"
printf 'time,value\n0,1\n' >"$files/TABLE.CSV"
printf 'a,b\n1,2\n' >"$files/scope.csv"
# A 1x1 BMP.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0' >"$files/SHOT.BMP"
cp "$files/SHOT.BMP" "$files/shot.bmp"

# name, type
expect="WAVE1.CSV text/x-owon-hds242-waveform
wave1.csv text/csv
WAVE1 text/x-owon-hds242-waveform
TABLE.CSV text/x-owon-hds242-waveform
scope.csv text/csv
SHOT.BMP image/x-owon-hds242-screenshot
shot.bmp image/bmp"
while read -r name type; do
    got=$(gio info -a standard::content-type "$files/$name" | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$type" ] || fail "gio: $name is '$got', not $type"
    if command -v xdg-mime >/dev/null; then
        got=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query filetype "$files/$name" 2>/dev/null)
        # xdg-mime falls back to file(1) without a desktop; only compare when it used the
        # database.
        case "$got" in
        "$type" | "$type; "*) ;;
        text/plain* | application/octet-stream* | image/bmp* | text/csv*) ;;
        *) fail "xdg-mime: $name is '$got', not $type" ;;
        esac
    fi
done <<<"$expect"

# The types are sub-classes of the general ones, so that spreadsheets and picture viewers
# still offer themselves.
grep -q '<sub-class-of type="text/csv"/>' "$prefix/share/mime/text/x-owon-hds242-waveform.xml" ||
    fail "the waveform type is no sub-class of text/csv"
grep -q '<sub-class-of type="image/bmp"/>' "$prefix/share/mime/image/x-owon-hds242-screenshot.xml" ||
    fail "the screenshot type is no sub-class of image/bmp"

desktop="$prefix/share/applications/de.wavilo.Wavilo.desktop"
grep -qx 'MimeType=text/x-owon-hds242-waveform;image/x-owon-hds242-screenshot;' "$desktop" ||
    fail "the desktop entry claims other types: $(grep MimeType "$desktop")"

# The thumbnailer's command with its field codes filled in, as a file manager runs it.
thumbnailer="$prefix/share/thumbnailers/wavilo.thumbnailer"
grep -qx 'MimeType=text/x-owon-hds242-waveform;' "$thumbnailer" || fail "thumbnailer types"
command=$(sed -n 's/^Exec=//p' "$thumbnailer")
output="$work/thumb.png"
command=${command//%s/256}
command=${command//%i/\'$files/WAVE1.CSV\'}
command=${command//%o/\'$output\'}
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$prefix/bin:$PATH" \
    bash -c "$command") || fail "thumbnailer command failed: $command"
signature=$(od -An -tx1 -N8 "$output" 2>/dev/null | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || fail "the thumbnail is not a PNG"
size=$(od -An -tu1 -j16 -N8 "$output" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 1 0 0 0 1 0" ] || fail "the thumbnail is not 256x256 ($size)"

echo "$failures failures"
[ "$failures" -eq 0 ]
