#!/usr/bin/env bash
# Installs what is missing, builds (Release) and runs a short real job on
# audio it makes itself, saying what it does at every step.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
sn_deps build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSN_BUILD_TESTS=OFF -DSN_BUILD_BENCH=OFF
cmake --build build-release
bin=$PWD/build-release/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The demo must not depend on the user's own settings file.
export HOME="$work"

# Format of WAVE files as the lister shows it (name, channels, rate, bits,
# frames, length).
wave_format() {
  "$bin/SnList" -tab "$@" |
    awk -F'\t' '{ printf "  %-12s %-9s %-19s %-16s %-18s %s\n", $1, $3, $4, $7, $11, $12 }'
}
step() { echo; echo "== $*"; }

step "SnRateConv started without arguments prints its usage (exit code 1):"
"$bin/SnRateConv" || true

step "SnSynth -o:tab tone.txt -f 440 -length 1 -c 2 -a 0.5   (one second of a 440 Hz stereo test tone as tab-separated text)"
"$bin/SnSynth" -o:tab tone.txt -f 440 -length 1 -c 2 -a 0.5
head -n 3 tone.txt | sed 's/^/  /'
echo "  ... ($(wc -l <tone.txt) lines)"

step "SnRateConv -i:tab tone.txt -sr 44100 -c 2 -bi 16 -o tone.wav   (text to WAVE)"
"$bin/SnRateConv" -i:tab tone.txt -sr 44100 -c 2 -bi 16 -o tone.wav
wave_format tone.wav

step "SnRateConv tone.wav tone48.wav -sro 48000   (sample-rate conversion to 48000 Hz)"
"$bin/SnRateConv" tone.wav tone48.wav -sro 48000
wave_format tone48.wav

step "SnRateConv tone.wav quiet24.wav -a dB -6 -bo 24   (6 dB quieter, 24-bit output)"
"$bin/SnRateConv" tone.wav quiet24.wav -a dB -6 -bo 24
wave_format quiet24.wav

step "SnRateConv tone.wav quiet24.wav   (refused: the output exists and -overwrite is not given)"
"$bin/SnRateConv" tone.wav quiet24.wav || echo "(exit code $?)"

step "SnRateConv quiet24.wav -stdout | SnRateConv -stdin back.wav   (a pipe between two tools)"
"$bin/SnRateConv" quiet24.wav -stdout | tee stream.txt | "$bin/SnRateConv" -stdin back.wav
echo "  the first lines that passed through the pipe:"
head -n 3 stream.txt | sed 's/^/    /'
wave_format back.wav
cmp -s <(tail -c +45 quiet24.wav) <(tail -c +45 back.wav) && echo "  back.wav holds the same samples as quiet24.wav"

step "SnList -stat tone.wav quiet24.wav   (levels: the quiet copy peaks 6 dB lower, on the 24-bit scale)"
"$bin/SnList" -stat -noheader tone.wav quiet24.wav | grep -E '^(File name|Bits per sample|Maximum value|Effective value)' | sed 's/^/  /'

step "SnMeasure tone.wav -length 0.25 -repeat 0.25   (minimum, maximum, average and RMS per channel, every quarter second)"
"$bin/SnMeasure" tone.wav -length 0.25 -repeat 0.25 | grep -v '^$' | sed 's/^/  /'

step "SnExcerpt tone.wav cut.wav -start 0.2 -length 0.5 -lpad smpl 100   (half a second of it after 100 silent frames)"
"$bin/SnExcerpt" tone.wav cut.wav -start 0.2 -length 0.5 -lpad smpl 100 | sed 's/^/  /'
wave_format cut.wav

step "SnCoefGen -lpf -sr 44100 -fpass 150 -fstop 300 -amax 1 -amin 40 -filter lp.dft   (a low-pass below the tone)"
"$bin/SnCoefGen" -lpf -sr 44100 -fpass 150 -fstop 300 -amax 1 -amin 40 -filter lp.dft | sed -n 2,9p | sed 's/^/  /'
echo "  ... $(grep -c '^#BINARY' lp.dft) section(s) in lp.dft"

step "SnDifEq tone.wav lp.wav -filter lp.dft   (the 440 Hz tone is cut; what is left is the filter's start)"
"$bin/SnDifEq" tone.wav lp.wav -filter lp.dft
"$bin/SnList" -stat -noheader tone.wav lp.wav | grep -E '^(File name|Effective value)' | sed 's/^/  /'

step "SnGridText ms.txt ms.mtx; SnChanMap tone.wav ms.wav -matrix ms.mtx   (left/right to mid/side)"
printf '2 2\n0.5 0.5\n0.5 -0.5\n' >ms.txt
echo "  ms.txt: $(tr '\n' ' ' <ms.txt)  (2 inputs, 2 outputs, then one row per output)"
"$bin/SnGridText" ms.txt ms.mtx >/dev/null
"$bin/SnChanMap" tone.wav ms.wav -matrix ms.mtx
"$bin/SnList" -stat -noheader ms.wav | grep -E '^(File name|Effective value)' | sed 's/^/  /'
echo "  the tone is the same on both channels: all of it is mid, nothing side"

step "SnSincRate tone.wav pal.wav -speed FILM2PAL   (25/24 faster, same rate, fewer frames)"
"$bin/SnSincRate" tone.wav pal.wav -speed FILM2PAL

step "All files made by the demo:"
wave_format tone.wav tone48.wav quiet24.wav back.wav cut.wav lp.wav ms.wav pal.wav

echo
echo "Done. The programs are in $bin."
