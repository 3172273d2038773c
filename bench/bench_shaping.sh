#!/usr/bin/env bash
# The shaping tools against sox doing the same job, on a 10-minute stereo
# 16-bit 44.1 kHz WAVE file (BENCH_MINUTES changes the length), in one run:
#   SnDownmix                 sox remix -
#   SnWiden -w 2              sox remix with the same 2x2 matrix
#   SnQuadrature (1024 taps)  the same job in sox: the input delayed by 1023
#                             frames merged with its hilbert -n 2047 (the
#                             same span of 2047 frames, 1024 taps that are
#                             not zero) into four channels; and hilbert alone
#                             on the two channels
#   SnRateConv -a 0.5         sox vol 0.5 (the plain gain copy)
# Prints the best wall and CPU time of three runs (BENCH_RUNS) of each and
# their ratios (target: at most 1.0). With BENCH_BEFORE set to the bin
# directory of an earlier build, its SnRateConv runs the gain copy too (the
# copy before a change of the frame loop).
. "$(dirname "$0")/bench_common.bash"
bench_begin SnDownmix SnWiden SnQuadrature SnRateConv

sox -n -r 44100 -b 16 -c 2 in.wav synth "$((minutes * 60))" sine 440 sine 1000 noise gain -6
frames=$(soxi -s in.wav)
echo "$minutes min stereo 16-bit 44.1 kHz; best of ${BENCH_RUNS:-3}"
compare "SnDownmix / remix -" sox "$bin/SnDownmix in.wav -o out.wav -overwrite" \
  "sox -D in.wav out.wav remix -"
compare "SnWiden -w 2 / remix" sox "$bin/SnWiden in.wav -o out.wav -w 2 -overwrite" \
  "sox -D in.wav out.wav remix 1v0.75,2v-0.25 2v0.75,1v-0.25"
compare "SnQuadrature / same job" sox "$bin/SnQuadrature in.wav -o out.wav -overwrite" \
  "sox -D -M '|sox in.wav -p delay 1023s 1023s' '|sox in.wav -p hilbert -n 2047' out.wav trim 0 ${frames}s"
compare "SnQuadrature / hilbert" sox "$bin/SnQuadrature in.wav -o out.wav -overwrite" \
  "sox -D in.wav out.wav hilbert -n 2047"
compare "SnRateConv -a 0.5 / vol" sox "$bin/SnRateConv in.wav -o out.wav -a 0.5 -overwrite" \
  "sox -D in.wav out.wav vol 0.5"
if [ -n "${BENCH_BEFORE:-}" ]; then
  compare "earlier SnRateConv / vol" sox "$BENCH_BEFORE/SnRateConv in.wav -o out.wav -a 0.5 -overwrite" \
    "sox -D in.wav out.wav vol 0.5"
fi
