#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds wavilo into build/ (Release, reused on the next call) and starts the viewer.
# Usage: bash scripts/run.sh [FILE]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
jobs=${WAVILO_JOBS:-$(nproc)}

log=$build/run-build.log

bash "$root/scripts/deps.sh"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j"$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "run.sh: the build failed; the whole output is in $log"
  exit 1
fi

viewer=$build/app/wavilo
export=$build/tools/wavilo-export
if [ ! -x "$viewer" ]; then
  echo "run.sh: the viewer is not built yet; reading the example with wavilo-export instead."
  exec "$export" "${1:-$root/examples/sine_1khz.CSV}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window" \
    "cannot open."
  echo "  Without a display, use the headless export instead:"
  echo "    $export --png OUT.png FILE    (chart as PNG)"
  echo "    $export --json FILE           (readouts as JSON)"
  exit 1
fi
exec "$viewer" "$@"
