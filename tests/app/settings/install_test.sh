#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_test.sh CMAKE BUILD_DIR APP_ID: installs the build into a fresh prefix and checks
# that it is a complete desktop program there.
set -u
cmake=$1 build=$2 app_id=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"; rm -f "$prefix.log"
    echo "FAIL: cmake --install"; exit 1
fi
rm -f "$prefix.log"

expected="bin/wavilo
bin/wavilo-export
lib/udev/rules.d/60-wavilo-hds200.rules
share/applications/$app_id.desktop
share/doc/wavilo/changelog.gz
share/doc/wavilo/copyright
share/icons/hicolor/48x48/apps/wavilo.png
share/icons/hicolor/scalable/apps/wavilo.svg
share/man/man1/wavilo-export.1.gz
share/man/man1/wavilo.1.gz
share/metainfo/$app_id.metainfo.xml
share/mime/packages/wavilo.xml
share/thumbnailers/wavilo-screenshot.thumbnailer
share/thumbnailers/wavilo.thumbnailer"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    fail "installed files differ"; diff <(echo "$expected") <(echo "$actual")
fi

for program in wavilo wavilo-export; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

desktop="$prefix/share/applications/$app_id.desktop"
grep -qx 'Exec=wavilo %f' "$desktop" || fail "desktop entry does not start 'wavilo %f'"
grep -qx 'Icon=wavilo' "$desktop" || fail "desktop entry does not name the installed icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

# A PNG's IHDR holds width and height as big-endian 32-bit numbers at bytes 16 to 23.
png="$prefix/share/icons/hicolor/48x48/apps/wavilo.png"
signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || fail "48x48/apps/wavilo.png is not a PNG"
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 48 0 0 0 48" ] || fail "48x48/apps/wavilo.png is not 48x48 ($size)"

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
fi

if command -v man >/dev/null; then
    for page in wavilo wavilo-export; do
        man_page="$prefix/share/man/man1/$page.1.gz"
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1 warnings: $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q 'EXIT STATUS' ||
            fail "$page.1 does not render"
    done
    # What `man wavilo` finds once installed.
    MANPATH="$prefix/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man wavilo 2>/dev/null |
        grep -q -- '--version' || fail "man wavilo does not find the installed page"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"; exit 1
fi
echo "installed into a fresh prefix: complete"
