#!/usr/bin/env bash
# SnRateConv: stream assignment and validation messages, refused format
# options, the settings values used for a raw input, and the order of a
# combined capture.
set -euo pipefail
tool="$SN_BIN/SnRateConv"
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work/home"
mkdir -p "$HOME"
cd "$work"
banner="SnRateConv version 1.2 (build: Mar 29 2016) - WAVE sample rate converter (Tovasi)"

sox -n -r 44100 -c 2 -b 16 in.wav synth 0.1 sine 440
cp in.wav exists.wav
sum_in=$(md5sum <in.wav)

# expect ARGS... -- MESSAGE: exit 1 and exactly that error line.
expect() {
  local args=() msg
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  msg=$2
  local rc=0
  "$tool" "${args[@]}" >out 2>err </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "${args[*]}: exit $rc"
  [ "$(cat err)" = "***  $msg" ] || fail "${args[*]}: stderr '$(cat err)', wanted '$msg'"
}

expect -o out.wav -- "Input file is missing!"
expect in.wav -- "Output file is missing!"
expect in.wav exists.wav -- "Output file already exists!"
expect in.wav in.wav -overwrite -- "Cannot convert file to itself!"
expect in.wav -o ./in.wav -overwrite -- "Cannot convert file to itself!"
ln -s in.wav link.wav
expect link.wav in.wav -overwrite -- "Cannot convert file to itself!"
[ "$(md5sum <in.wav)" = "$sum_in" ] || fail "the input was changed"
# Names that differ only in case are two files: the copy is made beside the input.
"$tool" in.wav -o IN.WAV >/dev/null 2>err || fail "IN.WAV: $(cat err)"
cmp -s in.wav IN.WAV || fail "IN.WAV is not a copy of in.wav"
[ "$(md5sum <in.wav)" = "$sum_in" ] || fail "the input was changed by IN.WAV"

# A validation failure comes after the banner; a combined capture keeps order.
"$tool" in.wav exists.wav >combined 2>&1 || true
[ "$(sed -n 1p combined)" = "$banner" ] || fail "combined: banner first"
[ "$(tail -n 1 combined)" = "***  Output file already exists!" ] || fail "combined: error last"

# Format options no stream could use are refused before anything runs.
expect -c 0 in.wav out.wav -- "Invalid number of channels: 0"
expect -c x in.wav out.wav -- "Invalid number of channels: x"
expect -c 65536 in.wav out.wav -- "Invalid number of channels: 65536"
expect -sr 0 in.wav out.wav -- "Invalid sample rate: 0"
expect -bi 64 in.wav out.wav -- "Invalid bit depth: 64"
expect -sr 48k in.wav out.wav -- "Invalid sample rate: 48k"
[ ! -s out ] || fail "refused option printed a banner"
[ ! -e out.wav ] || fail "refused option created the output"

# A good run: banner, "in:" and "out:" lines on stdout, nothing on stderr.
rc=0; "$tool" in.wav out.wav >out 2>err || rc=$?
[ "$rc" = 0 ] || fail "copy: exit $rc: $(cat err)"
[ ! -s err ] || fail "copy: stderr $(cat err)"
printf '%s\n\nin:  in.wav\nout: out.wav\n' "$banner" | cmp -s - out || fail "copy: stdout $(cat out)"

# Device number 0 names no device: accepted by the parser, shown with an
# empty name, refused when opened.
rc=0; "$tool" -i:dev 0 dev.wav >out 2>err || rc=$?
[ "$rc" = 1 ] || fail "device 0: exit $rc"
grep -qx 'in:  ' out || fail "device 0: in line $(cat out)"
# Under the open's line, the device named by its number, and why (the
# devices there are depend on the machine).
[ "$(head -n 1 err)" = "***  Cannot open input!" ] || fail "device 0: $(cat err)"
sed -n 2p err | grep -Eq '^\*\*\*  device 0: (not one of the [0-9]+ devices \(-help lists them\)|there are no audio devices)$' ||
  fail "device 0: $(cat err)"
[ "$(wc -l <err)" = 2 ] || fail "device 0: $(cat err)"
[ ! -e dev.wav ] || fail "device 0: output created"

# A standard stream in the run: no banner and no in/out lines on stdout.
rc=0; "$tool" -stdin out2.wav </dev/null >out 2>err || rc=$?
[ ! -s out ] || fail "stdin run printed on stdout: $(cat out)"
rc=0; "$tool" in.wav -stdout >out 2>err || rc=$?
[ "$rc" = 0 ] || fail "stdout run: exit $rc"
head -n 1 out | grep -q '^#STD.AUD.OPEN:' || fail "stdout run: protocol is not first"

# The settings file decides a raw input's format unless options say otherwise.
sox in.wav -t raw raw.pcm
printf '[Default]\nSampleRate=48000\nNumberChannels=1\n' >"$HOME/Sonitra.ini"
"$tool" -i:raw raw.pcm -o r1.wav >/dev/null
[ "$(sox --i -r r1.wav)" = 48000 ] || fail "raw: settings rate not used"
[ "$(sox --i -c r1.wav)" = 1 ] || fail "raw: settings channels not used"
"$tool" -sr 22050 -i:raw raw.pcm -c 2 -o r2.wav >/dev/null
[ "$(sox --i -r r2.wav)" = 22050 ] || fail "raw: -sr does not win"
[ "$(sox --i -c r2.wav)" = 2 ] || fail "raw: -c does not win"
# Values are read as the profile calls read them: the leading number (a
# comment after it is no part of it), and only the first [Default].
printf '[Default]\nSampleRate=48000 ; studio rate\nNumberChannels=1\t; mono\n[Default]\nBitDepth=8\n' \
  >"$HOME/Sonitra.ini"
"$tool" -i:raw raw.pcm -o r4.wav >/dev/null
[ "$(sox --i -r r4.wav)" = 48000 ] || fail "settings with a comment: rate"
[ "$(sox --i -c r4.wav)" = 1 ] || fail "settings with a comment: channels"
[ "$(sox --i -b r4.wav)" = 16 ] || fail "settings: a second [Default] was read"
# A damaged settings file never reaches a stream.
printf '[Default]\nSampleRate=0\nNumberChannels=0\nBitDepth=99\n' >"$HOME/Sonitra.ini"
"$tool" -i:raw raw.pcm -o r3.wav >/dev/null
[ "$(sox --i -r r3.wav)" = 44100 ] || fail "damaged settings: rate"
[ "$(sox --i -c r3.wav)" = 2 ] || fail "damaged settings: channels"
[ "$(sox --i -b r3.wav)" = 16 ] || fail "damaged settings: depth"
echo "frame_validate: ok"
