#!/usr/bin/env bash
# Start-up cost of a console tool: SnRateConv copying a 10 ms WAVE file,
# against sox doing the same, 200 runs each (best of three rounds). A tool
# without "-vumeter" loads no Qt and starts no audio library unless a device
# is named. Prints both times per run and the ratio; the target is <= 1.0.
# The two programs take turns in chunks of ten runs, so that a change in the
# load of a shared machine falls on both alike; the shell's own clock keeps
# the timing free of extra processes.
#   bench/bench_startup.sh [build dir]   (default: SN_BIN, else build/bin)
. "$(dirname "$0")/bench_common.bash"
[ $# -eq 0 ] || bin=$(realpath -m "$1/bin")
bench_begin SnRateConv
conv=$bin/SnRateConv

runs=200
chunk=10
sox -D -q -r 44100 -c 2 -b 16 -n tiny.wav synth 0.01 sine 440 vol 0.5

usec() { echo "${EPOCHREALTIME/[.,]/}"; }
best_ours=0
best_sox=0
for round in 1 2 3; do
  ours=0
  theirs=0
  for ((k = 0; k < runs / chunk; k++)); do
    t0=$(usec)
    for ((i = 0; i < chunk; i++)); do "$conv" tiny.wav -o ours.wav -overwrite >/dev/null; done
    t1=$(usec)
    for ((i = 0; i < chunk; i++)); do sox -D tiny.wav theirs.wav; done
    t2=$(usec)
    ours=$((ours + t1 - t0))
    theirs=$((theirs + t2 - t1))
  done
  if [ "$best_ours" = 0 ] || [ "$ours" -lt "$best_ours" ]; then best_ours=$ours; fi
  if [ "$best_sox" = 0 ] || [ "$theirs" -lt "$best_sox" ]; then best_sox=$theirs; fi
done
cmp -s <(sox ours.wav -t raw -) <(sox theirs.wav -t raw -) || { echo "copies differ"; exit 1; }
printf 'start-up and 10 ms copy: SnRateConv %.2f ms   sox %.2f ms   ratio: %.2f (target <= 1.0)\n' \
  "$(echo "$best_ours / 1000 / $runs" | bc -l)" "$(echo "$best_sox / 1000 / $runs" | bc -l)" \
  "$(echo "$best_ours / $best_sox" | bc -l)"
