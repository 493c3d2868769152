#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, testing, benchmarking and fuzzing need.
# Installs only what is missing, and says nothing when nothing is.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config git ca-certificates
  qt6-base-dev qt6-svg-dev libqt6svg6 libqcustomplot-dev libfftw3-dev
  # Qt's own German texts for dialogs and standard buttons
  qt6-translations-l10n
  # the live link: libusb, and the tty route through QSerialPort
  libusb-1.0-0-dev qt6-serialport-dev
  # tests, sanitizers and fuzzing
  libgtest-dev libgmock-dev googletest clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick librsvg2-bin poppler-utils shared-mime-info libglib2.0-bin
  xdg-utils libfile-mimeinfo-perl libgdk-pixbuf2.0-bin
  # the thumbnailer's test runs it in a sandbox, as GNOME Files does
  bubblewrap
  # the USB backend's test runs against an emulated device
  umockdev libumockdev-dev
  locales fonts-dejavu-core
  # benchmarks
  libbenchmark-dev hyperfine time
  # plots and pictures for measurements and documentation
  gnuplot-nox python3 python3-matplotlib python3-numpy
  # packaging
  appstream desktop-file-utils dpkg-dev file fakeroot lintian man-db
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

# The locale tests read and write numbers under a decimal comma.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "deps.sh: generating the locale de_DE.UTF-8"
  if grep -qE '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo[@]}" sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo "de_DE.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen
fi
