#!/usr/bin/env bash
# The signal tools against their peers on a 10-minute stereo 16-bit
# 44.1 kHz WAVE file (BENCH_MINUTES changes the length), each pair in the
# same run, best wall time of three:
#   SnDifEq with one biquad            against sox biquad (same coefficients)
#   SnDifEq with an 8th-order cascade  against sox with the four biquads
#   SnChanMap with a real 2x2 matrix   against sox remix
#   SnSincRate to 48 kHz               against libsamplerate called directly
# Targets: at most 1.0 against sox, at most 1.1 against the bare library.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnDifEq SnChanMap SnSincRate SnCoefGen SnGridText bench_sincrate_lib

sox -n -r 44100 -b 16 -c 2 in.wav synth "$((minutes * 60))" sine 440 sine 1000 gain -3
echo "input: $minutes min stereo 16-bit 44.1 kHz"

"$bin/SnCoefGen" -bell -sr 44100 -band 2000:-9:1.5 -filter bell.dft >/dev/null
read -r -a one <<<"$(biquads bell.dft)"
compare "SnDifEq, one biquad" sox \
  "'$bin/SnDifEq' in.wav out.wav -overwrite -filter bell.dft" \
  "sox -D in.wav sox.wav biquad ${one[*]}"

# An 8th-order Butterworth low-pass low enough to come as four sections.
"$bin/SnCoefGen" -lpf -sr 44100 -fpass 50 -fstop 100 -amax 1 -amin 40 -filter lpf8.dft >/dev/null
[ "$(grep -c '^#BINARY' lpf8.dft)" = 4 ] || { echo "lpf8.dft is not four sections" >&2; exit 1; }
effects=()
while read -r -a s; do effects+=(biquad "${s[@]}"); done < <(biquads lpf8.dft)
compare "SnDifEq, 8th order (4 sections)" sox \
  "'$bin/SnDifEq' in.wav out.wav -overwrite -filter lpf8.dft" \
  "sox -D in.wav sox.wav ${effects[*]}"

printf '2 2\n0.5 0.5\n0.5 -0.5\n' >ms.txt
"$bin/SnGridText" ms.txt ms.mtx >/dev/null
compare "SnChanMap, real 2x2 matrix" sox \
  "'$bin/SnChanMap' in.wav out.wav -overwrite -matrix ms.mtx" \
  "sox -D in.wav sox.wav remix 1v0.5,2v0.5 1v0.5,2v-0.5"

compare "SnSincRate, 44.1 to 48 kHz" library \
  "'$bin/SnSincRate' in.wav out.wav -overwrite -sro 48000" \
  "'$bin/bench_sincrate_lib' in.wav lib.wav 48000"
