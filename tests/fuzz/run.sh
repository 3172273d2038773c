#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) into
# build-fuzz/ and runs each for a bounded time on its seed corpus, one
# target per core at a time (SN_FUZZ_JOBS to change). Any
# finding (crash, sanitizer report, broken invariant, leak, an input that
# hangs) fails the run; the input is kept in build-fuzz/findings/ and the
# target's output in build-fuzz/logs/.
#   tests/fuzz/run.sh                 every target, SN_FUZZ_SECONDS (20) each
#   tests/fuzz/run.sh fuzz_wave ...   only these
#   tests/fuzz/run.sh fuzz_wave:3 ... fuzz_wave with 3 workers (default
#                                     SN_FUZZ_WORKERS, 1); the workers share
#                                     one corpus and each takes one of the
#                                     SN_FUZZ_JOBS places
#   SN_FUZZ_RUNS=10000000 tests/fuzz/run.sh
#                                     each target until it has run this many
#                                     inputs (summed over its workers)
#                                     instead of for a time
#   SN_BUILD_ONLY=1 tests/fuzz/run.sh  builds targets and seeds, runs nothing
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
sn_deps test
seconds=${SN_FUZZ_SECONDS:-20}
runs=${SN_FUZZ_RUNS:-}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSN_FUZZ=ON -DSN_BUILD_TESTS=OFF -DSN_BUILD_BENCH=OFF
cmake --build build-fuzz --target sn_fuzz

# The seeds come partly from the suite's own programs (the ordinary build).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target SnRateConv SnSynth SnCoefGen SnGridText
# They are made again only when the script or a program that makes them
# changed since the last set (CI makes them while it builds ahead).
seeders=(tests/fuzz/make_seeds.sh build/bin/SnRateConv build/bin/SnSynth build/bin/SnCoefGen build/bin/SnGridText)
made=build-fuzz/seeds/.made
if [ ! -f "$made" ] || [ -n "$(find "${seeders[@]}" -newer "$made")" ]; then
  rm -rf build-fuzz/seeds
  tests/fuzz/make_seeds.sh build-fuzz/seeds build/bin
  touch "$made"
fi
[ "${SN_BUILD_ONLY:-0}" = 1 ] && exit 0

declare -A workers=()
targets=()
if [ $# -gt 0 ]; then
  for a in "$@"; do
    t=${a%%:*}
    targets+=("$t")
    [ "$t" = "$a" ] || workers[$t]=${a#*:}
  done
else
  for t in build-fuzz/bin/fuzz_*; do targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets were built (is clang installed?)" >&2; exit 1; }

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
mkdir -p build-fuzz/findings build-fuzz/logs
# One worker per core, side by side, each for the same bounded time or
# its share of the inputs.
jobs=${SN_FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  w=${workers[$t]:-${SN_FUZZ_WORKERS:-1}}
  [[ $w =~ ^[1-9][0-9]*$ ]] || { echo "$t: bad number of workers: $w" >&2; exit 1; }
  [ "$w" -le "$jobs" ] || w=$jobs
  workers[$t]=$w
done
if [ -n "$runs" ]; then
  [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bad SN_FUZZ_RUNS: $runs" >&2; exit 1; }
fi
# A target's logs: one, or one per worker.
logs_of() {
  if [ "${workers[$1]}" = 1 ]; then
    echo "build-fuzz/logs/$1.log"
  else
    for ((k = 1; k <= ${workers[$1]}; k++)); do echo "build-fuzz/logs/$1.$k.log"; done
  fi
}
fuzz_one() {
  local t=$1 corpus=build-fuzz/corpus/$1 limit=(-max_total_time="$seconds") log ok=ok pids=()
  local w=${workers[$1]} start=$SECONDS
  mkdir -p "$corpus" "build-fuzz/seeds/$t"
  # Each worker takes an equal share of the inputs, rounded up.
  [ -z "$runs" ] || limit=(-runs=$(((runs + w - 1) / w)))
  # New inputs go to the first folder, which stays from run to run and
  # which the workers of one target share (each reloads what the others
  # found); the timeout is generous because the machine may be busy.
  for log in $(logs_of "$t"); do
    build-fuzz/bin/"$t" "$corpus" "build-fuzz/seeds/$t" "${limit[@]}" \
      -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$t-" >"$log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || ok=finding; done
  echo $ok >"build-fuzz/logs/$t.status"
  echo $((SECONDS - start)) >"build-fuzz/logs/$t.seconds"
}
rm -f build-fuzz/logs/*.status
# Targets start in the given order as soon as there are places for all
# their workers.
declare -A taking=()
free=$jobs
for t in "${targets[@]}"; do
  while [ "$free" -lt "${workers[$t]}" ]; do
    wait -n -p done_pid || true
    free=$((free + taking[$done_pid]))
    unset "taking[$done_pid]"
  done
  fuzz_one "$t" &
  taking[$!]=${workers[$t]}
  free=$((free - workers[$t]))
done
wait

failed=()
for t in "${targets[@]}"; do
  if [ "$(cat "build-fuzz/logs/$t.status" 2>/dev/null)" = ok ]; then
    total=0
    for log in $(logs_of "$t"); do
      n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      if [ -z "$n" ]; then total=; break; fi
      total=$((total + n))
    done
    if [ -z "$runs" ] && [ "${workers[$t]}" = 1 ]; then
      echo "$t: ${total:-?} inputs, no finding"
    else
      echo "$t: ${total:-?} inputs, workers: ${workers[$t]}," \
        "wall time: $(cat "build-fuzz/logs/$t.seconds") s, no finding"
    fi
  else
    echo "$t: FINDING (see $(logs_of "$t" | paste -sd ' '))"
    for log in $(logs_of "$t"); do
      grep -E "ERROR|invariant failed|SUMMARY" "$log" | head -5 || true
    done
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
