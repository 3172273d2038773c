#!/usr/bin/env bash
# Two SnRateConv processes pass 10 minutes of 16-bit stereo at 44.1 kHz
# through a named pipe, against the same job through a plain file (the first
# tool writes a WAVE file, the second reads it). Prints the times and the
# ratio pipe / file; the target is at most 1.5.
#   bench/bench_pipe.sh [build dir]   (default: SN_BIN, else build/bin)
. "$(dirname "$0")/bench_common.bash"
[ $# -eq 0 ] || bin=$(realpath -m "$1/bin")
bench_begin SnRateConv
conv=$bin/SnRateConv

sox -D -q -r 44100 -c 2 -b 16 -n in.wav synth 600 whitenoise vol 0.5
name="bench-pipe-$$"

best_pipe=999999
best_file=999999
for round in 1 2 3; do
  t0=$(now)
  "$conv" in.wav -o:pipe "$name" >/dev/null &
  writer=$!
  # The reader fails at once until the writer listens.
  until "$conv" -i:pipe "$name" -o pipe_out.wav -overwrite >/dev/null 2>&1; do sleep 0.005; done
  wait "$writer"
  t1=$(now)
  "$conv" in.wav -o mid.wav -overwrite >/dev/null
  "$conv" mid.wav -o file_out.wav -overwrite >/dev/null
  t2=$(now)
  cmp -s pipe_out.wav file_out.wav || { echo "outputs differ"; exit 1; }
  best_pipe=$(min_elapsed "$best_pipe" "$t0" "$t1")
  best_file=$(min_elapsed "$best_file" "$t1" "$t2")
done
printf 'pipe: %.3f s   file: %.3f s   ratio pipe/file: %.2f (target <= 1.5)\n' \
  "$best_pipe" "$best_file" "$(echo "$best_pipe / $best_file" | bc -l)"
