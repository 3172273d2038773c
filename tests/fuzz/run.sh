#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) into
# build-fuzz/ and runs each for a bounded time on its seed corpus, one
# target per core at a time (SN_FUZZ_JOBS to change). Any
# finding (crash, sanitizer report, broken invariant, leak, an input that
# hangs) fails the run; the input is kept in build-fuzz/findings/ and the
# target's output in build-fuzz/logs/.
#   tests/fuzz/run.sh                 every target, SN_FUZZ_SECONDS (20) each
#   tests/fuzz/run.sh fuzz_wave ...   only these
#   SN_BUILD_ONLY=1 tests/fuzz/run.sh  builds targets and seeds, runs nothing
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
sn_deps test
seconds=${SN_FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSN_FUZZ=ON -DSN_BUILD_TESTS=OFF -DSN_BUILD_BENCH=OFF
cmake --build build-fuzz --target sn_fuzz

# The seeds come partly from the suite's own programs (the ordinary build).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target SnRateConv SnSynth SnCoefGen SnGridText
rm -rf build-fuzz/seeds
tests/fuzz/make_seeds.sh build-fuzz/seeds build/bin
[ "${SN_BUILD_ONLY:-0}" = 1 ] && exit 0

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in build-fuzz/bin/fuzz_*; do targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets were built (is clang installed?)" >&2; exit 1; }

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
mkdir -p build-fuzz/findings build-fuzz/logs
# One target per core, side by side, each for the same bounded time.
jobs=${SN_FUZZ_JOBS:-$(nproc)}
fuzz_one() {
  local t=$1 corpus=build-fuzz/corpus/$1
  mkdir -p "$corpus" "build-fuzz/seeds/$t"
  # New inputs go to the first folder, which stays from run to run; the
  # timeout is generous because the machine may be busy.
  if build-fuzz/bin/"$t" "$corpus" "build-fuzz/seeds/$t" -max_total_time="$seconds" \
       -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="build-fuzz/findings/$t-" >"build-fuzz/logs/$t.log" 2>&1; then
    echo ok >"build-fuzz/logs/$t.status"
  else
    echo finding >"build-fuzz/logs/$t.status"
  fi
}
rm -f build-fuzz/logs/*.status
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for t in "${targets[@]}"; do
  if [ "$(cat "build-fuzz/logs/$t.status" 2>/dev/null)" = ok ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$t.log")
    echo "$t: ${runs:-?} inputs, no finding"
  else
    echo "$t: FINDING (see build-fuzz/logs/$t.log)"
    grep -E "ERROR|invariant failed|SUMMARY" "build-fuzz/logs/$t.log" | head -5 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
