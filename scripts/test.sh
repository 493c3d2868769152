#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every check of the project, as CI runs it:
#   1. build/       Release build with tests and benchmarks, ctest (GUI tests on the offscreen
#                   platform; each benchmark runs its smallest case once)
#   2. build-asan/  the core's tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
#                   with the portable forms of the SSE2 paths; build-portable/ the chart's
#                   tests with the portable forms of its own
#   3. build-fuzz/  the libFuzzer targets from the seed corpus (60 s for the reader, 60 s for
#                   its fast paths and chunking against the general rule, 20 s for the number
#                   rules and 20 s for the instrument link's readers and framing)
# Prints ctest's summary lines and the output of whatever failed; exits non-zero if anything did.
# WAVILO_JOBS sets the build and ctest parallelism (default: all cores).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${WAVILO_JOBS:-$(nproc)}
fuzz_seconds=${WAVILO_FUZZ_SECONDS:-60}
started=$(date +%s)

bash "$root/scripts/deps.sh" || { echo "test.sh: installing the packages failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/xdg"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1

passed=0
failed=0
fail() { # label, log file
  echo "[$1] FAILED"
  if [ -f "$2" ]; then
    # Compiler errors first: with parallel jobs they need not be at the end.
    grep -E -A 4 ': (fatal )?error:|CMake Error' "$2" | head -n 80
    echo "--- end of the log:"
    tail -n 40 "$2"
  fi
  failed=$((failed + 1))
}

# label, log, command...: runs quietly, shows the log's end when it fails
quiet() {
  local label=$1 log=$2
  shift 2
  "$@" >>"$log" 2>&1 || { fail "$label" "$log"; return 1; }
}

run_ctest() { # label, build folder, ctest options...
  local label=$1 dir=$2 log=$work/ctest-$1.log summary total bad
  shift 2
  # Every test sets its own TIMEOUT; --timeout only catches one that forgot.
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j"${WAVILO_CTEST_JOBS:-$jobs}" "$@") >"$log" 2>&1
  local status=$? timed_out
  timed_out=$(grep -E '\*\*\*Timeout' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*/\1/')
  for name in $timed_out; do
    echo "[$label] timed out: $name"
  done
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    fail "$label ctest" "$log"
    return
  fi
  echo "[$label] $summary"
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if [ "$status" -ne 0 ]; then
    # Only the failing tests' output and ctest's list of them.
    grep -v -E '^ *Start +[0-9]+:|Test +#[0-9]+: .* Passed' "$log" | tail -n 400
    [ "$bad" -gt 0 ] || failed=$((failed + 1))
  fi
}

echo "== 1. build/: Release build and all tests"
log=$work/build.log
if quiet build "$log" cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release \
  -DWAVILO_BUILD_TESTS=ON -DWAVILO_BUILD_BENCH=ON &&
  quiet build "$log" cmake --build "$root/build" -j"$jobs"; then
  run_ctest build "$root/build"
fi

echo "== 2. build-asan/: the core's tests under ASan + UBSan, portable paths"
log=$work/asan.log
if quiet asan "$log" cmake -S "$root" --preset asan &&
  quiet asan "$log" cmake --build "$root/build-asan" -j"$jobs"; then
  run_ctest asan "$root/build-asan"
fi

echo "== 2b. build-portable/: the chart's tests with the portable forms of its SSE2 paths"
log=$work/portable.log
if quiet portable "$log" cmake -S "$root" -B "$root/build-portable" -DCMAKE_BUILD_TYPE=Release \
  -DWAVILO_BUILD_TESTS=ON -DWAVILO_PORTABLE_SCAN=ON &&
  quiet portable "$log" cmake --build "$root/build-portable" -j"$jobs" --target wavilo_chart_test; then
  run_ctest portable "$root/build-portable" -R '^wavilo_chart_test'
fi

echo "== 3. build-fuzz/: libFuzzer from the seed corpus"
log=$work/fuzz-build.log
# A failing input is kept outside the repo and outside $work, which goes at exit.
artifacts=$(mktemp -d -t wavilo-fuzz-artifacts.XXXXXX)
fuzz_run() { # target, seconds, seed folder
  local target=$1 seconds=$2 seeds=$3 corpus=$work/corpus-$1
  mkdir -p "$corpus" "$artifacts/$target"
  # New inputs go to the temporary corpus (the first folder); the seeds are only read.
  "$root/build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target/" "$corpus" "$seeds" >"$work/$target.log" 2>&1
}
if quiet fuzz "$log" cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVILO_BUILD_FUZZ=ON -DWAVILO_BUILD_APP=OFF \
  -DWAVILO_BUILD_TESTS=OFF &&
  quiet fuzz "$log" cmake --build "$root/build-fuzz" -j"$jobs"; then
  fuzz_run wavilo_fuzz_read_csv "$fuzz_seconds" "$root/fuzz/corpus" &
  reader=$!
  fuzz_run wavilo_fuzz_numbers $((fuzz_seconds / 3)) "$root/fuzz/corpus-numbers" &
  numbers=$!
  fuzz_run wavilo_fuzz_differential "$fuzz_seconds" "$root/fuzz/corpus" &
  differential=$!
  fuzz_run wavilo_fuzz_link $((fuzz_seconds / 3)) "$root/fuzz/corpus-link" &
  link=$!
  for pair in "wavilo_fuzz_read_csv:$reader" "wavilo_fuzz_numbers:$numbers" \
    "wavilo_fuzz_differential:$differential" "wavilo_fuzz_link:$link"; do
    target=${pair%%:*}
    if wait "${pair##*:}"; then
      echo "[fuzz] $target: $(grep -E '^Done [0-9]+ runs' "$work/$target.log" | tail -n 1)," \
        "no crash, leak, hang or sanitizer report"
      passed=$((passed + 1))
    else
      fail "fuzz $target" "$work/$target.log"
      for input in "$artifacts/$target"/*; do
        [ -f "$input" ] || continue
        echo "[fuzz] failing input $input, as base64:"
        base64 -w 100 "$input" | head -n 50
      done
    fi
  done
fi
rmdir "$artifacts"/* "$artifacts" 2>/dev/null

echo "== $(( $(date +%s) - started )) s in all"
echo "Summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
