#!/usr/bin/env bash
# The device list of "-help" on the private JACK server, and the refusals of
# devices that cannot be opened.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin

# Both JACK devices with their limits, nothing from ALSA or JACK on stderr.
"$tool" -help >"$work/out" 2>"$work/err" || fail "-help: exit $?"
[ ! -s "$work/err" ] || fail "-help: stderr: $(cat "$work/err")"
sed -n '/^Available devices:$/,$p' "$work/out" >"$work/list"
cat >"$work/want" <<'LIST'
Available devices:
--------------------------------------------------
Device index:        1
Device name:         system
Max input  channels: 2
Max output channels: 2
Default sample rate: 48000
--------------------------------------------------
Device index:        2
Device name:         loopback
Max input  channels: 2
Max output channels: 2
Default sample rate: 48000
--------------------------------------------------
LIST
diff "$work/want" "$work/list" || fail "-help: device list"
[ "$(sn_device_number loopback)" = 2 ] || fail "device number of loopback"

# A server that does not run: no devices, still no chatter, and no server
# gets started on the way.
rc=0; JACK_DEFAULT_SERVER=sonitra_not_running "$tool" -help >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "no server: exit $rc"
[ ! -s "$work/err" ] || fail "no server: stderr: $(cat "$work/err")"
grep -q '^Device name: *loopback$' "$work/out" && fail "no server: lists loopback"
if pgrep -u "$(id -u)" -x jackd -a | grep -q sonitra_not_running; then fail "a server was started"; fi

sox -n -r 48000 -c 2 -b 16 "$work/in.wav" synth 0.1 sine 440

# Devices that cannot be opened: no such number (also 0, which is none), a
# depth the devices cannot carry, a rate the server does not run at.
check() {
  local want=$1; shift
  local rc=0
  "$tool" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] || fail "$*: exit $rc"
  [ "$(cat "$work/err")" = "***  $want" ] || fail "$*: stderr: $(cat "$work/err")"
  [ ! -e "$work/out.wav" ] || fail "$*: output file created"
}
none="not one of the 2 devices (-help lists them)"
check "Cannot open input!
***  device 99: $none" -i:dev 99 -o "$work/out.wav"
check "Cannot open input!
***  device 0: $none" -i:dev 0 -o "$work/out.wav"
check "Cannot open input!
***  device 2 (loopback): a bit depth of -64, which no device takes (1 to 32 bits, or F32)" \
  -i:dev 2 -sr 48000 -bi F64 -o "$work/out.wav"
check "Cannot open input!
***  device 2 (loopback): the device does not offer 44100 Hz (it offers 48000 Hz)" \
  -i:dev 2 -sr 44100 -o "$work/out.wav"
check "Cannot open output!
***  device 99: $none" "$work/in.wav" -o:dev 99
check "Cannot open duplex device!
***  device 99: $none" -i:dev 99 -o:dev 99
echo ok
