#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# mime_test.sh CMAKE BUILD_DIR WAVEFORM: installs the build into a fresh prefix, builds its
# MIME database, and asks GIO and xdg-mime for the types of the instrument's files and of
# look-alikes; then runs the thumbnailers' commands as a file manager would.
set -u
cmake=$1 build=$2 waveform=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# xdg-mime answers from the MIME database itself only through File::MimeInfo's mimetype;
# without it, it asks file(1), which knows nothing of installed packages.
for tool in update-mime-database gio xdg-mime mimetype; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool missing (scripts/deps.sh installs shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl)"; exit 1; }
done
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
# Only the installed tree, as a system package's, and the system's own types; nothing of the
# user running this.
export XDG_DATA_HOME="$work/home-data" XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_CONFIG_HOME="$work/home-config" XDG_CACHE_HOME="$work/home-cache"
mkdir -p "$XDG_DATA_HOME"

[ -f "$prefix/share/mime/packages/wavilo.xml" ] || fail "no share/mime/packages/wavilo.xml"
update-mime-database "$prefix/share/mime" || fail "update-mime-database"

files="$work/files"
mkdir -p "$files"
cp "$waveform" "$files/WAVE1.CSV"
cp "$waveform" "$files/wave1.csv"
cp "$waveform" "$files/WAVE1"
cp "$waveform" "$files/Messung 2 Ü.CSV"
printf 'time,value\n0,1\n' >"$files/TABLE.CSV"
printf 'a,b\n1,2\n' >"$files/scope.csv"
printf 'Channel :,CH1 was noted down here\n' >"$files/NOTE.txt"
# A 2x2 BMP, 24 bits a pixel.
printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\0\xff\0\0\0\0\0\xff\xff\xff\xff\0\0' \
    >"$files/SHOT.BMP"
cp "$files/SHOT.BMP" "$files/shot.bmp"

# name|type: by the capital extension, by the head without a name, and never a look-alike.
expect="WAVE1.CSV|text/x-owon-hds242-waveform
Messung 2 Ü.CSV|text/x-owon-hds242-waveform
WAVE1|text/x-owon-hds242-waveform
TABLE.CSV|text/x-owon-hds242-waveform
wave1.csv|text/csv
scope.csv|text/csv
NOTE.txt|text/plain
SHOT.BMP|image/x-owon-hds242-screenshot
shot.bmp|image/bmp"
while IFS='|' read -r name type; do
    got=$(gio info -a standard::content-type "$files/$name" | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$type" ] || fail "gio: $name is '$got', not $type"
    got=$(XDG_CURRENT_DESKTOP= xdg-mime query filetype "$files/$name" 2>&1)
    [ "$got" = "$type" ] || fail "xdg-mime: $name is '$got', not $type"
done <<<"$expect"

# Sub-classes of the general types, so that spreadsheets and picture viewers still offer
# themselves for the instrument's files.
for pair in text/x-owon-hds242-waveform:text/csv image/x-owon-hds242-screenshot:image/bmp; do
    grep -q "<sub-class-of type=\"${pair#*:}\"/>" "$prefix/share/mime/${pair%%:*}.xml" ||
        fail "${pair%%:*} is no sub-class of ${pair#*:}"
done

desktop="$prefix/share/applications/de.wavilo.Wavilo.desktop"
grep -qx 'MimeType=text/x-owon-hds242-waveform;image/x-owon-hds242-screenshot;' "$desktop" ||
    fail "the desktop entry claims other types: $(grep MimeType "$desktop")"

# thumbnailer file, input, size: the Exec line split into words first and the field codes
# filled into each word, as a file manager does; run without a display, a home or the
# caller's environment, as in a thumbnailing sandbox. Prints the output's name on success.
thumbnail() {
    local entry=$1 input=$2 size=$3 output word
    output="$work/thumb-$(basename "$entry" .thumbnailer)-$size.png"
    rm -f "$output"
    local -a words command=()
    read -ra words <<<"$(sed -n 's/^Exec=//p' "$entry")"
    for word in "${words[@]}"; do
        word=${word//%s/$size}
        word=${word//%i/$input}
        word=${word//%u/file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$input")}
        word=${word//%o/$output}
        command+=("$word")
    done
    (cd "$work" && env -i PATH="$prefix/bin:/usr/bin:/bin" "${command[@]}") >"$work/thumb.log" 2>&1 &&
        [ -s "$output" ] && echo "$output"
}

# A PNG's IHDR holds width and height as big-endian 32-bit numbers at bytes 16 to 23.
png_size() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "no PNG"; return; }
    local w h
    w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
    h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
    echo "${w}x$h"
}

thumbnailers="$prefix/share/thumbnailers"
waveform_entry="$thumbnailers/wavilo.thumbnailer"
grep -qx 'MimeType=text/x-owon-hds242-waveform;' "$waveform_entry" || fail "waveform thumbnailer types"
for size in 128 256 512; do
    for name in WAVE1.CSV "Messung 2 Ü.CSV"; do
        if output=$(thumbnail "$waveform_entry" "$files/$name" "$size"); then
            got=$(png_size "$output")
            [ "$got" = "${size}x$size" ] || fail "thumbnail of $name at $size is $got"
            # A drawn chart, not an empty picture: trace, grid and background at least.
            colours=$(identify -format '%k' "$output" 2>/dev/null || echo 99)
            [ "$colours" -ge 3 ] || fail "thumbnail of $name at $size has only $colours colours"
        else
            fail "waveform thumbnailer on $name at $size: $(cat "$work/thumb.log")"
        fi
    done
done
# A file the viewer can't show gets no thumbnail, so the file manager keeps the type's icon.
if thumbnail "$waveform_entry" "$files/TABLE.CSV" 256 >/dev/null; then
    fail "a thumbnail for TABLE.CSV, which holds no waveform"
fi

screenshot_entry="$thumbnailers/wavilo-screenshot.thumbnailer"
grep -qx 'MimeType=image/x-owon-hds242-screenshot;' "$screenshot_entry" ||
    fail "screenshot thumbnailer types"
command -v gdk-pixbuf-thumbnailer >/dev/null ||
    fail "gdk-pixbuf-thumbnailer is missing: scripts/deps.sh installs libgdk-pixbuf2.0-bin"
output=$(thumbnail "$screenshot_entry" "$files/SHOT.BMP" 128) ||
    fail "screenshot thumbnailer on SHOT.BMP: $(cat "$work/thumb.log")"
[ -n "$output" ] && [ "$(png_size "$output")" != "no PNG" ] ||
    fail "the screenshot's thumbnail is no PNG"

echo "$failures failures"
[ "$failures" -eq 0 ]
