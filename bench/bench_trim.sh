#!/usr/bin/env bash
# The silence trimmers against sox doing the same job, in one run, on a
# 10-minute stereo 16-bit 44.1 kHz WAVE file (BENCH_MINUTES changes the
# length) with one minute of digital silence at each end:
#   SnShave (both ends, two passes)  vs  sox silence 1 1s 0 reverse silence 1 1s 0 reverse
#   SnShaveHead (the start)          vs  sox silence 1 1s 0
# Prints best-of-three wall and CPU times and their ratios.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnShave SnShaveHead
# Two minutes of silence and at least one of sound (sox would read a length
# below zero as endless and fill the disk).
[ "$minutes" -ge 3 ] || { echo "BENCH_MINUTES must be 3 or more" >&2; exit 1; }

sound=$((minutes * 60 - 120))
sox -n -r 44100 -b 16 -c 2 in.wav synth "$sound" sine 440 sine 1000 gain -6 pad 60 60
echo "$minutes min stereo 16-bit 44.1 kHz, 1 min of silence at each end; best of three"
compare "SnShave / sox silence, both ends" sox \
  "$bin/SnShave in.wav out.wav -overwrite" \
  "sox -D in.wav out.wav silence 1 1s 0 reverse silence 1 1s 0 reverse"
compare "SnShaveHead / sox silence" sox \
  "$bin/SnShaveHead in.wav out.wav -overwrite" \
  "sox -D in.wav out.wav silence 1 1s 0"
