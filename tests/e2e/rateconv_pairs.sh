#!/usr/bin/env bash
# SnRateConv converts real WAVE files made by sox between the usual rate
# pairs: the output has the new rate, the channel count of the input and
# floor(n * out / in) + 2 frames; sox reads every output.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"

check() {
  local in=$1 out=$2 frames=$3 depth=$4
  sox -D -q -r "$in" -c 2 -n -b "$depth" "in_$in.wav" synth "${frames}s" sine 1000 sine 440 vol 0.5
  "$SN_BIN/SnRateConv" "in_$in.wav" -o "out_${in}_$out.wav" -sro "$out" >/dev/null
  local rate chans len expect
  rate=$(soxi -r "out_${in}_$out.wav")
  chans=$(soxi -c "out_${in}_$out.wav")
  len=$(soxi -s "out_${in}_$out.wav")
  expect=$(( frames * out / in + 2 ))
  if [ "$rate" != "$out" ] || [ "$chans" != 2 ] || [ "$len" != "$expect" ]; then
    echo "FAIL $in -> $out: rate $rate channels $chans frames $len (expected $expect)"
    exit 1
  fi
  echo "ok $in -> $out: $len frames"
}

check 44100 48000 22050 16
check 48000 44100 24000 24
check 44100 96000 10000 16
check 96000 44100 48000 32
check 32000 48000 16000 16
check 8000 44100 4000 16
check 44101 44100 8000 16
check 44100 11025 30000 16

# Equal rates copy: same length, same samples.
sox -D -q -r 44100 -c 1 -n -b 16 same.wav synth 1000s sine 300
"$SN_BIN/SnRateConv" same.wav -o same_out.wav -sro 44100 >/dev/null
cmp <(sox same.wav -t raw -) <(sox same_out.wav -t raw -)
echo "ok equal rates"

# Many channels: the channels share the filter tables, and each adds only
# its own buffers, so the usual pairs convert files of many channels (once
# refused from 100, 91 and 169 channels on). Every channel carries the same
# tone, so each comes out as the tone converted alone.
many() {
  local in=$1 out=$2 channels=$3 frames=4410
  sox -D -q -r "$in" -c "$channels" -n -b 16 many.wav synth "${frames}s" sine 1000 vol 0.5
  sox -D -q -r "$in" -c 1 -n -b 16 one.wav synth "${frames}s" sine 1000 vol 0.5
  "$SN_BIN/SnRateConv" many.wav -o many_out.wav -sro "$out" -overwrite >/dev/null 2>err.txt ||
    fail "$channels channels $in -> $out: $(cat err.txt)"
  "$SN_BIN/SnRateConv" one.wav -o one_out.wav -sro "$out" -overwrite >/dev/null
  [ "$(soxi -c many_out.wav)" = "$channels" ] || fail "$channels channels $in -> $out: channel count"
  [ "$(soxi -s many_out.wav)" = $(( frames * out / in + 2 )) ] || fail "$channels channels $in -> $out: length"
  local c
  for c in 1 "$channels"; do
    cmp -s <(sox -V1 -D many_out.wav -t raw - remix "$c") <(sox -V1 -D one_out.wav -t raw -) ||
      fail "$channels channels $in -> $out: channel $c differs from the tone converted alone"
  done
  echo "ok $channels channels $in -> $out"
}
many 44100 48000 128
many 48000 44100 101
many 48000 96000 169
