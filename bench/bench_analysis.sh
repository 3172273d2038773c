#!/usr/bin/env bash
# SnMeasure, SnExcerpt and SnSynth against the sox commands that do the same
# jobs, on a 10-minute stereo 16-bit 44.1 kHz WAVE file (BENCH_MINUTES
# changes the length):
#   SnMeasure in.wav                     vs  sox in.wav -n stats
#   SnExcerpt the middle half            vs  sox in.wav out.wav trim
#   SnSynth a stereo 1 kHz sine          vs  sox -n out.wav synth sine 1000
# Prints best-of-five wall and CPU times and their ratios (target: at most
# 1.0 each).
. "$(dirname "$0")/bench_common.bash"
# Five runs each unless BENCH_RUNS says otherwise.
export BENCH_RUNS=${BENCH_RUNS:-5}
bench_begin SnMeasure SnExcerpt SnSynth

seconds=$((minutes * 60))
quarter=$((seconds / 4))
half=$((seconds / 2))

sox -n -r 44100 -b 16 -c 2 in.wav synth "$seconds" pinknoise sine 440 gain -6
echo "input: $minutes minutes, stereo, 16 bits, 44100 Hz"
compare "SnMeasure / sox stats" sox "'$bin/SnMeasure' in.wav" "sox in.wav -n stats"
compare "SnExcerpt / sox trim (middle half)" sox \
  "'$bin/SnExcerpt' in.wav cut.wav -start $quarter -length $half -overwrite" \
  "sox -D in.wav cut_sox.wav trim $quarter $half"
compare "SnSynth / sox synth sine 1000" sox \
  "'$bin/SnSynth' -f 1000 -length $seconds -sr 44100 -c 2 -bo 16 tone.wav -overwrite" \
  "sox -D -n -r 44100 -c 2 -b 16 tone_sox.wav synth $seconds sine 1000"
