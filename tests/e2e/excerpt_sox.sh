#!/usr/bin/env bash
# SnExcerpt cuts the same frames as "sox ... trim" on the same file, with
# times in seconds, time texts and sample units, and pads like "sox pad".
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

sox -D -q -n -r 44100 -c 2 -b 16 in.wav synth 4 whitenoise sine 300 vol 0.5
raw() { sox "$1" -t raw -; }

# same NAME "SnExcerpt options" "sox effects"
same() {
  local name=$1 opts=$2 effects=$3
  # shellcheck disable=SC2086
  "$SN_BIN/SnExcerpt" in.wav "$name.wav" $opts >/dev/null || fail "$name: exit $?"
  # shellcheck disable=SC2086
  sox -D in.wav "ref_$name.wav" $effects
  cmp -s <(raw "$name.wav") <(raw "ref_$name.wav") ||
    fail "$name: $(soxi -s "$name.wav") frames, sox $(soxi -s "ref_$name.wav")"
  echo "ok $name"
}

same seconds "-start 1.5 -length 2" "trim 1.5 2"
same samples "-start smpl 1" "trim 1s"
same sample_words "-start SAMPLES 1000 -length samples 44100" "trim 1000s 44100s"
same time_text "-start 0:1.25 -length 0:0:1" "trim 1.25 1"
same pads "-lpad 0.5 -rpad smpl 10" "pad 0.5 10s"
same beyond_length "-start 3 -length 5 -rpad 0.1" "trim 3 pad 0 0.1"
same everything "" "trim 0"

# A start beyond the end leaves only the silences.
"$SN_BIN/SnExcerpt" in.wav late.wav -start 10 -lpad smpl 5 -rpad smpl 7 >/dev/null
[ "$(soxi -s late.wav)" = 12 ] || fail "late start: $(soxi -s late.wav) frames"
[ -z "$(raw late.wav | tr -d '\0')" ] || fail "late start: not silent"

# A fractional frame count is cut to 0: the lead pad is empty.
"$SN_BIN/SnExcerpt" in.wav tiny.wav -lpad 0.00001 -length smpl 3 >/dev/null
[ "$(soxi -s tiny.wav)" = 3 ] || fail "tiny pad: $(soxi -s tiny.wav) frames"

# A unit word with no number after it leaves the option as it was.
"$SN_BIN/SnExcerpt" in.wav unit_only.wav -length smpl 10 -start smpl >/dev/null
[ "$(soxi -s unit_only.wav)" = 10 ] || fail "unit only: $(soxi -s unit_only.wav) frames"

# A frame count that is not a whole number is refused; nothing is written.
rc=0; "$SN_BIN/SnExcerpt" in.wav bad.wav -start smpl 10k >/dev/null 2>err.txt || rc=$?
[ "$rc" = 1 ] && grep -qx '\*\*\*  Invalid frame count: 10k' err.txt && [ ! -e bad.wav ] ||
  fail "frame count 10k: exit $rc, $(cat err.txt)"

# Through a pipe between two processes: standard streams in and out.
"$SN_BIN/SnExcerpt" in.wav -stdout -start 1 -length 1 | "$SN_BIN/SnExcerpt" -stdin piped.wav -start smpl 100 >/dev/null
[ "$(soxi -s piped.wav)" = 44000 ] || fail "piped: $(soxi -s piped.wav) frames"
cmp -s <(raw piped.wav) <(sox in.wav -t raw - trim 44200s 44000s) || fail "piped: samples"
echo "ok pipes"

# The usage: no description after the version, the tool's lines and defaults.
"$SN_BIN/SnExcerpt" >usage.txt || true
[ "$(head -n 1 usage.txt)" = "SnExcerpt version 3.4 (build: Mar 29 2016)" ] || fail "usage: banner"
tail -n 17 usage.txt >usage_end.txt
cat >usage_want.txt <<'TEXT'
 -start  [smpl] m  skip first m seconds/samples of sound
 -length [smpl] n  copy n seconds/samples of sound
 -lpad   [smpl] t  add leading  silence t seconds/samples
 -rpad   [smpl] t  add trailing silence t seconds/samples

default:
  sample_rate      is 44100
  bit_depth        is 16
  num_channels     is 2
  channel_mask     as input file
  offset           is 0
  gain             is 1.0 (= 0 dB)
  start            is 0 (= beginning of the sound file)
  length           is 0 (= until end of the sound file)
  lpad             is 0
  rpad             is 0

TEXT
diff usage_want.txt usage_end.txt || fail "usage: own lines"
echo "ok usage"
