#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CSV -> 1400x900 PNG as whole processes: wavilo-export --png against gnuplot (png terminal)
# and numpy.loadtxt + matplotlib, on 1e6 and 1e7 samples, side by side in one run.
# Target: wavilo-export at least 10 x faster than gnuplot on the 1e7 file.
# Usage: bash bench/export-vs-gnuplot.sh [BUILD_DIR]   (default build-bench/, configured if needed)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}

source "$root/bench/process-setup.sh"
bench_setup "$build" 8

# A python of its own (a virtual env, say) may lack matplotlib; Debian's has it.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib, numpy' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "no python3 with matplotlib and numpy" >&2; exit 1; }

export MPLBACKEND=Agg MPLCONFIGDIR=$work/matplotlib

cat >"$work/plot.py" <<'PY'
import sys
import matplotlib.pyplot as plt
import numpy
data = numpy.loadtxt(sys.argv[1], skiprows=11, delimiter=",")
figure = plt.figure(figsize=(14, 9), dpi=100)
plt.plot(data[:, 0], data[:, 1])
figure.savefig(sys.argv[2], dpi=100)
PY

status=0
for samples in 1000000 10000000; do
  file=$work/wave_$samples.CSV
  "$make_wave" "$samples" "$file"
  cat "$file" >/dev/null # every tool reads from the page cache
  cat >"$work/plot.gp" <<GP
set terminal png size 1400,900
set output '$work/gnuplot.png'
set datafile separator ","
plot '$file' skip 11 using 1:2 with lines
GP
  echo
  echo "== $samples samples, $(stat -c %s "$file") bytes"
  hyperfine -N --warmup 1 --runs 5 --export-json "$work/h.json" \
    -n wavilo-export "$export_tool --png $work/wavilo.png $file" \
    -n gnuplot "gnuplot $work/plot.gp" \
    -n matplotlib "$python $work/plot.py $file $work/matplotlib.png"
  "$python" - "$work/h.json" "$samples" <<'PY' || status=1
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = results["wavilo-export"]["median"]
for name in ("wavilo-export", "gnuplot", "matplotlib"):
    median = results[name]["median"]
    print(f"{name:14} median {median * 1000:9.1f} ms   {median / ours:6.1f} x wavilo-export")
if sys.argv[2] == "10000000":
    ratio = results["gnuplot"]["median"] / ours
    print(f"gnuplot / wavilo-export = {ratio:.1f} (target >= 10)")
    sys.exit(0 if ratio >= 10 else 1)
PY
done
[ $status -eq 0 ] && echo "target met" || echo "MISSED: wavilo-export less than 10 x faster than gnuplot"
exit $status
