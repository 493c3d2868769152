# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the whole-process benchmarks. bench_setup BUILD_DIR MAX_JOBS installs what is
# missing, builds wavilo-export and the wave generator into BUILD_DIR (Release, benchmarks
# on) and makes a work folder that goes at exit ($WAVILO_BENCH_DIR, else $TMPDIR or /tmp).
# It sets export_tool, make_wave and work.
bench_setup() {
  local build=$1 jobs=${WAVILO_JOBS:-$(nproc)}
  [ "$jobs" -gt "$2" ] && jobs=$2
  # The one package list of the project has the timing and plotting tools too.
  bash "$root/scripts/deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWAVILO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target wavilo-export wavilo-make-wave >/dev/null
  export_tool=$build/tools/wavilo-export
  make_wave=$build/bench/wavilo-make-wave
  work=$(mktemp -d "${WAVILO_BENCH_DIR:-${TMPDIR:-/tmp}}/wavilo-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Qt wants a private runtime folder; the tools run without a session.
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
