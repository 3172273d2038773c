#!/usr/bin/env bash
# The dynamics and level tools against sox doing the same job, on a
# 10-minute stereo 16-bit 44.1 kHz WAVE file (BENCH_MINUTES changes the
# length), in one run:
#   SnSquash (default curve, 50:1:300 ms)   sox compand 0.001,0.3 with the
#                                            same 2:1 curve between -10 and -50 dB
#   SnPeakFit (two passes)                   sox --norm (two passes)
#   SnGainMap -linear (a fade list)          sox vol (a fixed gain)
# Prints the best wall and CPU time of three runs of each and their ratios
# (target: at most 1.0).
. "$(dirname "$0")/bench_common.bash"
bench_begin SnSquash SnPeakFit SnGainMap

seconds=$((minutes * 60))
sox -n -r 44100 -b 16 -c 2 in.wav synth "$seconds" pinknoise sine 440 gain -12
printf '0 1\n%d 0.25\n%d 1\n' $((seconds / 2)) "$seconds" >fade.txt
echo "input: $minutes minutes, stereo, 16 bits, 44100 Hz; best of three"
compare "SnSquash / sox compand" sox \
  "'$bin/SnSquash' in.wav out.wav -overwrite" \
  "sox -D in.wav out_sox.wav compand 0.001,0.3 -90,-70,-50,-50,-10,-15,0,-3"
compare "SnPeakFit / sox --norm" sox \
  "'$bin/SnPeakFit' in.wav out.wav -overwrite" \
  "sox -D --norm in.wav out_sox.wav"
compare "SnGainMap -linear / sox vol" sox \
  "'$bin/SnGainMap' in.wav out.wav -alist fade.txt -linear -overwrite" \
  "sox -D in.wav out_sox.wav vol 0.5"
