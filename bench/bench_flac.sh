#!/usr/bin/env bash
# Decoding a 10-minute 16-bit stereo FLAC file to WAVE: SnRateConv
# "-i:flac" against "flac -d" on the same file. Prints the best of three
# times of each and the ratio; the target is at most 1.5.
#   bench/bench_flac.sh [build dir]   (default: SN_BIN, else build/bin)
. "$(dirname "$0")/bench_common.bash"
[ $# -eq 0 ] || bin=$(realpath -m "$1/bin")
bench_begin SnRateConv
conv=$bin/SnRateConv

sox -D -q -r 44100 -c 2 -b 16 -n in.wav synth 600 pinknoise vol 0.5
flac -s -f -o in.flac in.wav 2>/dev/null

best_ours=999999
best_flac=999999
for round in 1 2 3; do
  t0=$(now)
  "$conv" -i:flac in.flac -o ours.wav -overwrite >/dev/null
  t1=$(now)
  flac -s -d -f -o theirs.wav in.flac
  t2=$(now)
  best_ours=$(min_elapsed "$best_ours" "$t0" "$t1")
  best_flac=$(min_elapsed "$best_flac" "$t1" "$t2")
done
cmp -s <(sox ours.wav -t raw -) <(sox theirs.wav -t raw -) || { echo "decoded samples differ"; exit 1; }
printf 'SnRateConv -i:flac: %.3f s   flac -d: %.3f s   ratio: %.2f (target <= 1.5)\n' \
  "$best_ours" "$best_flac" "$(echo "$best_ours / $best_flac" | bc -l)"
