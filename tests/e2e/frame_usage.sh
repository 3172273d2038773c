#!/usr/bin/env bash
# SnRateConv as a command: usage, unknown parameters, -help and the settings
# file, with the split between standard output and standard error.
set -euo pipefail
tool="$SN_BIN/SnRateConv"
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work/home"
mkdir -p "$HOME"
banner="SnRateConv version 1.2 (build: Mar 29 2016) - WAVE sample rate converter (Tovasi)"

# No arguments: banner and usage on stdout, nothing on stderr, exit 1.
rc=0; "$tool" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "no arguments: exit $rc"
[ ! -s "$work/err" ] || fail "no arguments: stderr: $(cat "$work/err")"
[ "$(sed -n 1p "$work/out")" = "$banner" ] || fail "no arguments: banner: $(sed -n 1p "$work/out")"
[ -z "$(sed -n 2p "$work/out")" ] || fail "no arguments: no empty line after the banner"
grep -qx '  -sro output_sample_rate' "$work/out" || fail "no arguments: usage missing"
grep -qx '  sample_rate      is 44100' "$work/out" || fail "no arguments: default rate"
[ "$(tail -c 2 "$work/out" | od -An -c | tr -d ' ')" = '\n\n' ] || fail "usage does not end with an empty line"

# Unknown parameter: one line on stderr, no banner, exit 1.
rc=0; "$tool" -foo a.wav >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "unknown: exit $rc"
[ ! -s "$work/out" ] || fail "unknown: stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "***  Unknown parameter: -foo" ] || fail "unknown: $(cat "$work/err")"

# -help / -h: banner, usage and the device list, exit 0; options before it
# are parsed but change nothing; an unknown one before it wins.
for help in -help -h -HELP; do
  rc=0; "$tool" -sr 48000 "$help" -bogus >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 0 ] || fail "$help: exit $rc"
  [ "$(sed -n 1p "$work/out")" = "$banner" ] || fail "$help: banner"
  grep -qx '  -sro output_sample_rate' "$work/out" || fail "$help: usage"
  grep -Eq '^(Available devices:|No devices are available\.)$' "$work/out" \
    || grep -q 'Pa_CountDevices' "$work/err" || fail "$help: no device list"
done
rc=0; "$tool" -bogus -h >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "-bogus -h: exit $rc"
[ "$(cat "$work/err")" = "***  Unknown parameter: -bogus" ] || fail "-bogus -h: $(cat "$work/err")"

# The settings file: its values show in the usage.
printf '[Default]\r\nSampleRate=48000\r\nBitDepth=24\r\nNumberChannels=6\r\n' >"$HOME/Sonitra.ini"
"$tool" >"$work/out" 2>&1 || true
grep -qx '  sample_rate      is 48000' "$work/out" || fail "settings: rate not shown"
grep -qx '  bit_depth        is 24' "$work/out" || fail "settings: depth not shown"
grep -qx '  num_channels     is 6' "$work/out" || fail "settings: channels not shown"
# Without HOME the system-wide file stands in (absent here: built-in values).
env -u HOME "$tool" >"$work/out" 2>&1 || true
if [ ! -e /etc/Sonitra.ini ]; then
  grep -qx '  sample_rate      is 44100' "$work/out" || fail "no HOME: default rate"
fi
echo "frame_usage: ok"
