#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh CPACK BUILD_DIR APP_ID: builds the .deb and checks its control fields
# and contents.
set -u
cpack=$1 build=$2 app_id=$3
for tool in dpkg-deb dpkg-shlibdeps fakeroot; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "FAIL: $tool is missing (scripts/deps.sh installs dpkg-dev, fakeroot)"
        exit 1
    fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1
fi
deb=$(ls "$out"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$out/cpack.log"; echo "FAIL: no .deb written"; exit 1; }
echo "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wavilo ] || fail "Package: $(field Package)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Homepage)" ] || fail "no Homepage"
depends=$(field Depends)
echo "Depends: $depends"
# The first three come from shlibdeps, the rest are plugins and data it can't see, and the
# live link's libraries, which it sees only once a program calls the link.
for package in libc6 'libqt6widgets6' 'libqcustomplot' libqt6svg6 qt6-qpa-plugins \
    qt6-translations-l10n libusb-1.0-0 libqt6serialport6; do
    [[ ", $depends" == *", $package"* ]] || fail "Depends lacks $package"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/wavilo ./usr/bin/wavilo-export \
    "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/icons/hicolor/scalable/apps/wavilo.svg \
    ./usr/share/icons/hicolor/48x48/apps/wavilo.png ./usr/share/man/man1/wavilo-export.1.gz \
    ./usr/share/man/man1/wavilo.1.gz ./usr/share/doc/wavilo/copyright \
    ./usr/share/doc/wavilo/changelog.gz ./usr/share/mime/packages/wavilo.xml \
    ./usr/share/thumbnailers/wavilo.thumbnailer \
    ./usr/share/thumbnailers/wavilo-screenshot.thumbnailer \
    ./usr/lib/udev/rules.d/60-wavilo-hds200.rules; do
    grep -qxF "$file" <<<"$contents" || fail "package lacks $file"
done
if grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$'; then
    fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$' | tr '\n' ' ')"
fi

command -v lintian >/dev/null || fail "lintian is missing: scripts/deps.sh installs it"
# Errors and warnings both count: each is something a Debian maintainer would fix.
complaints=$(lintian --fail-on none "$deb" 2>&1 | grep -E '^[EW]: ')
[ -z "$complaints" ] || fail "lintian: $complaints"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"; exit 1
fi
echo "package complete"
