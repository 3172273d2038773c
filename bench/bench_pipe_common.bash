#!/usr/bin/env bash
# Shared start of the pipe and FLAC benchmarks: finds SnRateConv in the build
# folder given as $1 (default: build), works in a fresh temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)/bin
conv="$bin/SnRateConv"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

now() { date +%s.%N; }
# The smaller of a running best and the time since a start: min BEST START END
min_elapsed() { echo "e=$3-$2; if (e < $1) e else $1" | bc -l; }
