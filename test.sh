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

# The device tests play in real time, one after another on their lane's
# audio server. The other tests run beside them at a lower priority, so that
# they take mostly the processor time the lanes leave; in the idle class
# they would wait for the builds CI starts ahead. The lanes' output follows
# the others'.
jobs=$(nproc)
run=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
# A device test that fails is run once more, on a fresh server if the
# failure left the server stalled: the audio server is a real one, and its
# synchronous mode, which keeps the loopback exact, lets one client that
# stops answering stop it for everyone. The first failure's output stays in
# the log; a fault that repeats fails both runs.
device_run=("${run[@]}" --repeat until-pass:2 -L device "${device_only[@]}")
mkdir -p "$build/Testing"
# Each lane has a server of its own in a mount namespace of its own: JACK
# keeps its clients' sockets and shared memory in /dev/shm under names that
# leave out the server's, so the clients of two servers would meet there.
# Where no such namespace can be made, one chain runs every lane.
device_logs=()
device_pids=()
if unshare --mount --propagation private -- mount -t tmpfs tmpfs /dev/shm 2>/dev/null; then
  for lane in $(ctest --test-dir "$build" --print-labels | sed -n 's/^ *device_lane_\([0-9]*\)$/\1/p'); do
    device_logs+=("$build/Testing/device-tests-lane$lane.log")
    SN_JACK_LANE=$lane unshare --mount --propagation private -- \
      sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' lane "${device_run[@]}" \
      -L "^device_lane_$lane\$" >"${device_logs[-1]}" 2>&1 &
    device_pids+=($!)
  done
else
  device_logs+=("$build/Testing/device-tests.log")
  "${device_run[@]}" >"${device_logs[-1]}" 2>&1 &
  device_pids+=($!)
fi
rc=0
nice -n 10 "${run[@]}" "${others[@]}" || rc=$?
for i in "${!device_pids[@]}"; do
  wait "${device_pids[$i]}" || rc=1
  echo "== device tests: ${device_logs[$i]##*/}"
  cat "${device_logs[$i]}"
done
exit "$rc"
