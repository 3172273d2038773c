#!/usr/bin/env bash
# The multi-file tools against sox doing the same job, on 10-minute stereo
# 16-bit 44.1 kHz WAVE files (BENCH_MINUTES changes the length), in one run:
#   SnBlend of two files        sox -m
#   SnBundle of two mono files  sox -M
#   SnChain of two files        sox a.wav b.wav
#   SnUnbundle of a stereo file two sox ... remix N runs
# Prints the best wall and CPU time of three runs (BENCH_RUNS) of each and
# their ratios (target: at most 1.0).
. "$(dirname "$0")/bench_common.bash"
bench_begin SnBlend SnBundle SnChain SnUnbundle

s=$((minutes * 60))
sox -n -r 44100 -b 16 -c 2 a.wav synth "$s" sine 440 sine 1000 noise gain -6
sox -n -r 44100 -b 16 -c 2 b.wav synth "$s" sine 300 sine 700 noise gain -6
sox -n -r 44100 -b 16 -c 1 m1.wav synth "$s" sine 440 noise gain -6
sox -n -r 44100 -b 16 -c 1 m2.wav synth "$s" sine 700 noise gain -6
echo "$minutes min stereo 16-bit 44.1 kHz; best of ${BENCH_RUNS:-3}"
compare "SnBlend / sox -m" sox "$bin/SnBlend -i:wav a.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D -m a.wav b.wav out.wav"
compare "SnBundle / sox -M" sox "$bin/SnBundle -i:wav m1.wav -i:wav m2.wav -o:wav out.wav -overwrite" \
  "sox -D -M m1.wav m2.wav out.wav"
compare "SnChain / sox a b" sox "$bin/SnChain -i:wav a.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D a.wav b.wav out.wav"
compare "SnUnbundle / 2x remix" sox "$bin/SnUnbundle a.wav -o:wav l.wav -o:wav r.wav -overwrite" \
  "sox -D a.wav l.wav remix 1 && sox -D a.wav r.wav remix 2"
