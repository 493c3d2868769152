#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading waveforms of 1e7 and 1e8 samples against `wc -l` on two cores, and the peak memory
# of `wavilo-export --json` beside the file size.
# Targets: whole process <= 5 x wc -l; peak RSS <= 8 bytes per sample + 64 MiB (the numbers
# of these files count up by one, so the trace keeps only the values).
# Usage: bash bench/read-vs-wc.sh [BUILD_DIR]   (default build-bench/, configured if needed)
#   WAVILO_BENCH_SAMPLES  sizes to measure (default "10000000 100000000")
#   WAVILO_BENCH_CPUS     the cores to pin to (default 0,1)
#   WAVILO_BENCH_BASELINE another wavilo-export (an older build, say) timed in the same run
#   WAVILO_BENCH_DIR      where the files go (default a temporary folder; they are large)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
sizes=${WAVILO_BENCH_SAMPLES:-10000000 100000000}
cpus=${WAVILO_BENCH_CPUS:-0,1}
baseline=${WAVILO_BENCH_BASELINE:-}
slackMiB=64

source "$root/bench/process-setup.sh"
bench_setup "$build" "$(nproc)"
cmake --build "$build" --target wavilo-read-once >/dev/null
read_once=$build/bench/wavilo-read-once # the reader alone, without the measurements

mean_seconds() { # a command's mean wall time over 5 runs
  hyperfine -N --style none --warmup 1 --runs 5 --export-json "$work/h.json" "$*" >/dev/null 2>&1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' \
    "$work/h.json"
}
peak_kib() { # the peak resident memory of one run of a command
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt"
}

status=0
for samples in $sizes; do
  file=$work/wave_$samples.CSV
  "$make_wave" "$samples" "$file"
  bytes=$(stat -c %s "$file")
  cat "$file" >/dev/null # every side reads from the page cache
  echo "== $samples samples, file $bytes bytes ($(python3 -c "print(round($bytes / 1048576))") MiB), taskset -c $cpus"
  wc_s=$(mean_seconds taskset -c "$cpus" wc -l "$file")
  read_s=$(mean_seconds taskset -c "$cpus" "$export_tool" --json "$file")
  once_s=$(mean_seconds taskset -c "$cpus" "$read_once" "$file")
  rss=$(peak_kib "$export_tool" --json "$file")
  limit=$((8 * samples + slackMiB * 1048576))
  python3 - "$read_s" "$wc_s" "$rss" "$limit" "$once_s" <<'PY'
import sys
read_s, wc_s, rss, limit = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
once_s = float(sys.argv[5])
print(f"wavilo-export --json {read_s * 1000:9.1f} ms")
print(f"the reader alone     {once_s * 1000:9.1f} ms ({once_s / wc_s:.2f} x wc -l)")
print(f"wc -l                {wc_s * 1000:9.1f} ms")
print(f"ratio                {read_s / wc_s:9.2f}    (aim: <= 5)")
print(f"peak RSS             {rss / 1024:9.1f} MiB (limit 8 B/sample + 64 MiB: {limit / 1048576:.1f} MiB)")
PY
  if [ -n "$baseline" ]; then
    base_s=$(mean_seconds taskset -c "$cpus" "$baseline" --json "$file")
    base_rss=$(peak_kib "$baseline" --json "$file")
    python3 -c "print(f'baseline             {$base_s * 1000:9.1f} ms, peak RSS {$base_rss / 1024:.1f} MiB; this / baseline {$read_s / $base_s:.2f}')"
  fi
  [ $((rss * 1024)) -le "$limit" ] || { echo "MISSED: peak memory above the limit"; status=1; }
  rm -f "$file"
done
exit $status
