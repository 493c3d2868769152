#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading a 1e7-sample waveform against `wc -l` on two cores, and the peak memory of one load.
# Targets: read <= 5 x wc -l; peak RSS <= file size + 20 bytes per sample + a few MB.
# Usage: bash bench/read-vs-wc.sh [BUILD_DIR]   (default build-bench/, configured if needed)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
samples=10000000
slackMiB=8
jobs=${WAVILO_JOBS:-$(nproc)}

# The one package list of the project has the timing and plotting tools too.
bash "$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWAVILO_BUILD_BENCH=ON \
  -DWAVILO_BUILD_APP=OFF -DWAVILO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target wavilo_bench_read wavilo-make-wave wavilo-read-once \
  >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/wave_1e7.CSV
"$build/bench/wavilo-make-wave" "$samples" "$file"
bytes=$(stat -c %s "$file")
cat "$file" >/dev/null # both sides read from the page cache
echo "file: $samples samples, $bytes bytes"

echo
echo "== Google Benchmark, taskset -c 0,1"
taskset -c 0,1 "$build/bench/wavilo_bench_read" --benchmark_filter='/10000000/' 2>/dev/null |
  grep BM_ || true

read_once=("$build/bench/wavilo-read-once" "$file")
mean_seconds() { # a command's mean wall time over 10 runs
  if command -v hyperfine >/dev/null; then
    hyperfine -N --style none --warmup 2 --runs 10 --export-json "$work/h.json" \
      "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' \
      "$work/h.json"
  else
    local start end
    "$@" >/dev/null
    start=$(date +%s%N)
    for _ in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null; done
    end=$(date +%s%N)
    echo "scale=6; ($end - $start) / 10 / 1000000000" | bc -l 2>/dev/null ||
      python3 -c "print(($end - $start) / 10e9)"
  fi
}

echo
echo "== whole process, taskset -c 0,1, mean of 10 runs"
read_s=$(mean_seconds taskset -c 0,1 "${read_once[@]}")
wc_s=$(mean_seconds taskset -c 0,1 wc -l "$file")
ratio=$(python3 -c "print(f'{$read_s / $wc_s:.2f}')")
printf 'wavilo-read-once  %8.1f ms\nwc -l             %8.1f ms\nratio             %8s (target <= 5)\n' \
  "$(python3 -c "print($read_s * 1000)")" "$(python3 -c "print($wc_s * 1000)")" "$ratio"

echo
echo "== peak memory of one load"
/usr/bin/time -v "${read_once[@]}" >/dev/null 2>"$work/time.txt"
rss_kib=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
budget=$((bytes + 20 * samples))
printf 'peak RSS          %8.1f MiB\nfile + 20 B/sample%8.1f MiB (target: up to %d MiB more)\n' \
  "$(python3 -c "print($rss_kib / 1024)")" "$(python3 -c "print($budget / 1048576)")" "$slackMiB"

status=0
python3 -c "import sys; sys.exit(0 if $read_s <= 5 * $wc_s else 1)" ||
  { echo "MISSED: read takes more than 5 x wc -l"; status=1; }
[ $((rss_kib * 1024)) -le $((budget + slackMiB * 1048576)) ] ||
  { echo "MISSED: peak memory above the budget"; status=1; }
[ $status -eq 0 ] && echo "both targets met"
exit $status
