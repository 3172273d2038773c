#!/usr/bin/env bash
# Start-up cost of a console tool: SnRateConv copying a 10 ms WAVE file,
# against sox doing the same, 200 runs each (best of three rounds). A tool
# without "-vumeter" loads no Qt and starts no audio library unless a device
# is named. Prints both times per run and the ratio; the target is <= 1.0.
#   bench/bench_startup.sh [build dir]   (default: build)
. "$(dirname "$0")/bench_pipe_common.bash"

runs=200
sox -D -q -r 44100 -c 2 -b 16 -n tiny.wav synth 0.01 sine 440 vol 0.5
export HOME="$dir"

best_ours=999999
best_sox=999999
for round in 1 2 3; do
  t0=$(now)
  for _ in $(seq $runs); do "$conv" tiny.wav -o ours.wav -overwrite >/dev/null; done
  t1=$(now)
  for _ in $(seq $runs); do sox -D tiny.wav theirs.wav; done
  t2=$(now)
  best_ours=$(min_elapsed "$best_ours" "$t0" "$t1")
  best_sox=$(min_elapsed "$best_sox" "$t1" "$t2")
done
cmp -s <(sox ours.wav -t raw -) <(sox theirs.wav -t raw -) || { echo "copies differ"; exit 1; }
printf 'start-up and 10 ms copy: SnRateConv %.2f ms   sox %.2f ms   ratio: %.2f (target <= 1.0)\n' \
  "$(echo "$best_ours * 1000 / $runs" | bc -l)" "$(echo "$best_sox * 1000 / $runs" | bc -l)" \
  "$(echo "$best_ours / $best_sox" | bc -l)"
