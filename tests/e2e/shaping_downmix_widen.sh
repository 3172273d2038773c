#!/usr/bin/env bash
# SnDownmix and SnWiden: hand-computed frames through tab-text files, and
# sox doing the same arithmetic on real WAVE files, sample for sample.
set -euo pipefail
command -v sox >/dev/null || { echo "sox is missing (scripts/deps.sh installs it)" >&2; exit 1; }
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
D="$SN_BIN/SnDownmix"
W="$SN_BIN/SnWiden"
# Samples as sox decodes them, as 32-bit floats (exact for these values).
floats() { sox "$1" -t f32 -; }

# Runs a tool on frames given as lines of tab-separated values and compares
# the output lines: check TOOL 'IN' 'WANT' [options...].
check() {
  local tool=$1 in=$2 want=$3
  shift 3
  printf '%b' "$in" >in.txt
  "$tool" -i:tab in.txt -o:tab out.txt -overwrite "$@" >log.txt 2>&1 || fail "$tool $*: $(cat log.txt)"
  printf '%b' "$want" | cmp -s - out.txt ||
    fail "$(basename "$tool") $*: got $(tr '\t\n' ', ' <out.txt), want $(printf '%b' "$want" | tr '\t\n' ', ')"
}

# The mean of the channels, after offset and gain; odd sums round away
# from zero; "-co" repeats the mean.
check "$D" '1000\t3000\n1\t2\n-5\t-8\n' '2000\n2\n-7\n'
check "$D" '7\n-3\n' '7\n-3\n' -c 1
check "$D" '1\t2\t3\t4\t5\t6\n' '4\t4\n' -c 6 -co 2
check "$D" '1\t2\t3\n' '2\t2\t2\n' -c 3 -co 0
check "$D" '100\t300\n' '50\n' -a 1:0
check "$D" '100\t300\n' '300\n' -dc 100
check "$D" '1\t2\n' '4.57763671875e-05\n' -bo F32
# Values that are not wholly a number, or out of range, are refused with
# exit code 1 and no output.
refused() {  # refused TOOL 'MESSAGE' options...
  local tool=$1 message=$2
  shift 2
  printf '1\t2\n' >in.txt
  rm -f out.txt
  "$tool" -i:tab in.txt -o:tab out.txt "$@" >log.txt 2>&1 && fail "$(basename "$tool") $* accepted"
  grep -qF "$message" log.txt || fail "$(basename "$tool") $*: $(cat log.txt)"
  [ ! -e out.txt ] || fail "$(basename "$tool") $* wrote an output"
}
refused "$D" 'Invalid number of output channels: -1' -co -1
refused "$D" 'Invalid number of output channels: 70000' -co 70000
refused "$D" 'Invalid number of output channels: 2x' -co 2x
refused "$W" 'Invalid stereo base: abc' -w abc
refused "$W" 'Invalid stereo base: inf' -w inf

# Stereo base, swap and mono placement.
check "$W" '5\n' '5\t5\n' -c 1
check "$W" '100\t300\n' '200\t200\n' -w 0
check "$W" '1000\t3000\n' '0\t2000\n' -w 2
check "$W" '100\t300\n' '300\t100\n' -w -1
check "$W" '100\t300\n' '300\t100\n' -swap
check "$W" '1\t2\t3\t4\n' '1\t2\t3\t4\n' -c 4 -swap -w 3
check "$W" '1\t2\t3\t6\n' '3\t3\t3\t3\n' -c 4 -mono
check "$W" '100\t300\n' '200\t0\n' -mono -1
check "$W" '100\t300\n' '100\t100\n' -mono 0
check "$W" '100\t300\n' '400\t800\n' -dc 100 -a 2
# "-mono" takes a number only: a file name after it stays a stream, even
# one that begins like a number word ("info") or a digit.
printf '100\t300\n' >in.txt
for name in info.txt 1.txt nan.txt; do
  rm -f "$name"
  "$W" -i:tab in.txt -mono -o:tab "$name" >log.txt 2>&1 || fail "-mono before $name: $(cat log.txt)"
  [ "$(cat "$name")" = "$(printf '200\t200')" ] || fail "-mono before $name wrote $(cat "$name")"
done

# Real files against sox doing the same arithmetic (no dither, exact floats).
sox -n -r 44100 -b 16 -c 2 st.wav synth 2 sine 300 sine 1234 noise gain -6
sox -n -r 48000 -b 24 -c 6 six.wav synth 1 sine 100 sine 200 sine 300 sine 400 noise sine 50 gain -3
"$D" st.wav -o m.wav -bo F32 >/dev/null
sox -D st.wav -e floating-point -b 32 ref.wav remix -
cmp -s <(floats m.wav) <(floats ref.wav) || fail "downmix of stereo differs from sox remix -"
# A mean over 6 is not exact: sox rounds it to its 32-bit internal samples
# before the output's 24 bits, so the two may part by one step.
"$D" six.wav -o m6.wav >/dev/null
sox -D six.wav ref6.wav remix -
peak=$(sox -m -v 1 m6.wav -v -1 ref6.wav -n stats 2>&1 | awk '/Pk lev dB/ {print $4}')
awk -v p="$peak" 'BEGIN { exit !(p == "-inf" || p + 0 <= -138) }' ||
  fail "downmix of 6 channels differs from sox remix - by more than a step ($peak dB)"
# 16 bits to 24: the half steps of the mean are whole steps there.
"$D" st.wav -o m24.wav -bo 24 >/dev/null
sox -D st.wav -b 24 ref24.wav remix -
cmp -s <(floats m24.wav) <(floats ref24.wav) || fail "24-bit downmix differs from sox"

"$W" st.wav -o w.wav -w 2 -bo F32 >/dev/null
sox -D st.wav -e floating-point -b 32 refw.wav remix 1v0.75,2v-0.25 2v0.75,1v-0.25
cmp -s <(floats w.wav) <(floats refw.wav) || fail "-w 2 differs from sox remix"
"$W" st.wav -o n.wav -w 0.5 -bo F32 >/dev/null
sox -D st.wav -e floating-point -b 32 refn.wav remix 1v0.75,2v0.25 2v0.75,1v0.25
cmp -s <(floats n.wav) <(floats refn.wav) || fail "-w 0.5 differs from sox remix"
"$W" st.wav -o s.wav -swap >/dev/null
sox -D st.wav refs.wav remix 2 1
cmp -s s.wav refs.wav || fail "-swap differs from sox remix 2 1"
sox -n -r 44100 -b 16 -c 1 mono.wav synth 1 sine 500 gain -1
"$W" mono.wav -o two.wav >/dev/null
sox -D mono.wav ref2.wav remix 1 1
cmp -s two.wav ref2.wav || fail "mono to stereo differs from sox remix 1 1"

# Pipes: the tools chain as a user would run them.
"$D" st.wav -bo F32 -stdout | "$W" -stdin -o chain.wav >/dev/null
sox -D st.wav -e floating-point -b 32 ref1.wav remix -
sox -D ref1.wav refc.wav remix 1 1
cmp -s <(floats chain.wav) <(floats refc.wav) || fail "downmix | widen through a pipe"
echo ok
