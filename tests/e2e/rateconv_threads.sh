#!/usr/bin/env bash
# SnRateConv converts the channels of a file side by side on its worker
# threads. Each channel of a stereo and a 6-channel conversion, up and down,
# must come out exactly as that channel converted alone: a channel that took
# another's samples, lost a block or read one too early shows as a
# difference. Under ThreadSanitizer this is the threaded conversion it
# watches.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"

convert_and_compare() {
  local channels=$1 in=$2 out=$3 seconds=$4
  local signals=()
  local c
  for ((c = 1; c <= channels; c++)); do signals+=(sine $((200 * c + 37))); done
  sox -D -q -r "$in" -c "$channels" -n -b 24 "in.wav" synth "$seconds" "${signals[@]}" vol 0.7
  "$SN_BIN/SnRateConv" in.wav -o:wav out.wav -sro "$out" -bo F32 -overwrite >/dev/null
  [ "$(soxi -V1 -c out.wav)" = "$channels" ] || fail "$channels channels $in -> $out: channel count"
  for ((c = 1; c <= channels; c++)); do
    sox -D in.wav "one.wav" remix "$c"
    "$SN_BIN/SnRateConv" one.wav -o:wav one_out.wav -sro "$out" -bo F32 -overwrite >/dev/null
    cmp -s <(sox -V1 -D out.wav -t f32 - remix "$c") <(sox -V1 -D one_out.wav -t f32 -) ||
      fail "$channels channels $in -> $out: channel $c differs from its conversion alone"
  done
  echo "ok $channels channels $in -> $out"
}

convert_and_compare 2 44100 96000 1.5
convert_and_compare 2 96000 44100 1.5
convert_and_compare 6 48000 96000 1
convert_and_compare 6 96000 48000 1
