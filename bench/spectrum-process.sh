#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The spectrum and the thumbnail as whole processes on one core, as a user or a file manager
# starts them:
#   wavilo-export --json --spectrum on 1e6 and 1e7 generated samples, beside --json alone;
#     targets: at most 100 ms for 1e6, at most 1.5 s for 1e7 (median, spectrum included);
#   the thumbnailer's command (256 px) on the real instrument file; target at most 0.2 s.
# Usage: bash bench/spectrum-process.sh [BUILD_DIR] [CORE]
#   (default build-bench/, configured if needed; core 1)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
core=${2:-1}

source "$root/bench/process-setup.sh"
bench_setup "$build" 6
one_core=(taskset -c "$core")

status=0
# name, target in seconds, hyperfine's JSON: prints the medians, fails past the target.
check() {
  python3 - "$@" <<'PY' || status=1
import json, sys
name, target, results = sys.argv[1], float(sys.argv[2]), json.load(open(sys.argv[3]))["results"]
for r in results:
    print(f"  {r['command']:24} median {r['median'] * 1000:8.1f} ms  (min {r['min'] * 1000:.1f}, max {r['max'] * 1000:.1f})")
median = results[-1]["median"]
print(f"  {name}: {median * 1000:.1f} ms, target {target * 1000:.0f} ms: {'met' if median <= target else 'MISSED'}")
sys.exit(0 if median <= target else 1)
PY
}

for samples in 1000000 10000000; do
  file=$work/WAVE_$samples.CSV
  "$make_wave" "$samples" "$file"
  cat "$file" >/dev/null # from the page cache, as a file just saved or looked at
  target=0.1
  runs=30
  [ "$samples" = 10000000 ] && target=1.5 runs=10
  echo "== $samples samples, $(stat -c %s "$file") bytes, core $core"
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/h.json" \
    -n "json" "${one_core[*]} $export_tool --json $file" \
    -n "json+spectrum" "${one_core[*]} $export_tool --json --spectrum $file" >/dev/null
  check "spectrum of $samples samples" "$target" "$work/h.json"
done

real=$root/tests/data/real-world/spinlab_WAVE1.CSV
exec_line=$(sed -n 's/^Exec=//p' "$root/packaging/wavilo.thumbnailer")
read -ra words <<<"$exec_line"
command=()
for word in "${words[@]}"; do
  word=${word//%s/256}
  word=${word//%i/$real}
  word=${word//%o/$work/thumb.png}
  command+=("$word")
done
command[0]=$build/tools/${command[0]}
echo "== thumbnail of the real file: ${command[*]#"$build/tools/"}"
hyperfine -N --warmup 3 --runs 30 --export-json "$work/h.json" \
  -n thumbnail "${one_core[*]} ${command[*]}" >/dev/null
check "thumbnail" 0.2 "$work/h.json"

[ $status -eq 0 ] && echo "all targets met" || echo "MISSED a target"
exit $status
