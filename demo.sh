#!/usr/bin/env bash
# Installs what is missing, builds (Release) and runs a short real job.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
sn_deps build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSN_BUILD_TESTS=OFF -DSN_BUILD_BENCH=OFF
cmake --build build-release
bin=build-release/bin
echo
echo "== SnRateConv started without arguments prints its usage:"
"$bin/SnRateConv" || true
