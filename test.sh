#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh             Release-type build in build/
#   SN_SANITIZE=1 ./test.sh   AddressSanitizer + UBSan build in build-asan/
#   SN_TSAN=1 ./test.sh       ThreadSanitizer build in build-tsan/, the tests of threads only
#   SN_FUZZ=1 ./test.sh       the fuzz targets, a bounded run each (tests/fuzz/run.sh)
#   SN_BUILD_ONLY=1 with any of them builds and stops there
set -euo pipefail
cd "$(dirname "$0")"
if [ "${SN_FUZZ:-0}" = 1 ]; then
  exec tests/fuzz/run.sh
fi
. scripts/deps.sh
sn_deps test

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
device_only=()
others=(-LE device)
target=()
if [ "${SN_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  # Lightly optimised, as the sanitizers advise: the same checks, and the
  # tests run about twice as fast as unoptimised code. Line tables are all
  # the reports need.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DSN_SANITIZE=ON -DSN_BUILD_BENCH=OFF
    "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1")
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
elif [ "${SN_TSAN:-0}" = 1 ]; then
  # The tests where threads meet: device streams with their audio callback,
  # the dubber's recording thread, and the converter's worker pool with its
  # threaded converters. Optimised, so that the audio server's deadlines are
  # kept; any report fails the test. The dialog programs' and the VU-meter
  # window's device tests are left out: the GUI library is not built for the
  # sanitizer, which then takes its own locking for races. Only what these
  # tests run is built.
  build=build-tsan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSN_TSAN=ON -DSN_BUILD_BENCH=OFF)
  target=(--target sn_threads_tests)
  device_only=(-E '^e2e\.jack_(capture|vumeter)')
  others=(-L threads -LE device)
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" "${target[@]}"
[ "${SN_BUILD_ONLY:-0}" = 1 ] && exit 0

# The device tests play in real time, one after another on one audio
# server: theirs is the longest chain of a run. The other tests run beside
# them in the idle scheduling class, so that they take only the processor
# time the chain leaves. The chain's output follows the others'.
jobs=$(nproc)
run=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
# A device test that fails is run once more, on a fresh server if the
# failure left the server stalled: the audio server is a real one, and its
# synchronous mode, which keeps the loopback exact, lets one client that
# stops answering stop it for everyone. The first failure's output stays in
# the log; a fault that repeats fails both runs.
device_run=("${run[@]}" --repeat until-pass:2 -L device "${device_only[@]}")
mkdir -p "$build/Testing"
device_log=$build/Testing/device-tests.log
"${device_run[@]}" >"$device_log" 2>&1 &
device_pid=$!
rc=0
chrt --idle 0 "${run[@]}" "${others[@]}" || rc=$?
device_rc=0
wait "$device_pid" || device_rc=$?
echo "== device tests"
cat "$device_log"
[ "$rc" = 0 ] && [ "$device_rc" = 0 ]
