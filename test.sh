#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh             Release-type build in build/
#   SN_SANITIZE=1 ./test.sh   AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
sn_deps test

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${SN_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DSN_SANITIZE=ON -DSN_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs"
