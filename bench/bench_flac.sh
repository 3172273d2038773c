#!/usr/bin/env bash
# Decoding a 10-minute 16-bit stereo FLAC file to WAVE: SnRateConv
# "-i:flac" against "flac -d" on the same file. Prints the best of three
# times of each and the ratio; the target is at most 1.5.
#   bench/bench_flac.sh [build dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)/bin
conv="$bin/SnRateConv"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

sox -D -q -r 44100 -c 2 -b 16 -n in.wav synth 600 pinknoise vol 0.5
flac -s -f -o in.flac in.wav 2>/dev/null

now() { date +%s.%N; }
best_ours=999999
best_flac=999999
for round in 1 2 3; do
  t0=$(now)
  "$conv" -i:flac in.flac -o ours.wav -overwrite >/dev/null
  t1=$(now)
  flac -s -d -f -o theirs.wav in.flac
  t2=$(now)
  best_ours=$(echo "a=$t1-$t0; if (a < $best_ours) a else $best_ours" | bc -l)
  best_flac=$(echo "b=$t2-$t1; if (b < $best_flac) b else $best_flac" | bc -l)
done
cmp -s <(sox ours.wav -t raw -) <(sox theirs.wav -t raw -) || { echo "decoded samples differ"; exit 1; }
printf 'SnRateConv -i:flac: %.3f s   flac -d: %.3f s   ratio: %.2f (target <= 1.5)\n' \
  "$best_ours" "$best_flac" "$(echo "$best_ours / $best_flac" | bc -l)"
