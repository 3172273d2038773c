#!/usr/bin/env bash
# An audio server that dies in the middle of a run: a playing tool, a
# recording tool, the dubber, a mix, a branch and the generator end within
# seconds with exit code 1 and a message that names the device, and a
# recording keeps a valid WAVE file of the buffers that came before, also
# when Ctrl+C follows the server's death at once; a stop request ends the
# wait for a server that stopped answering. Each case runs on a server of
# its own, started here and killed by its process id; the shared test
# server stays up for the other tests.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
tool="$SN_BIN/SnRateConv"
export HOME="$work"
cd "$work"
pid=
sn_at_exit '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null'
. "$SN_SOURCE/tests/e2e/support/jack_dying.sh"

# wait_tool CASE [DEVICE]: the tool ($pid) must end on its own within 20 s
# (the hang this guards against lasted ten minutes) with exit code 1 (left in
# $rc) and the message that names DEVICE (system).
wait_tool() {
  sn_wait_for_exit 20 "$1: the tool still ran 20 s after the server died"
  [ "$rc" = 1 ] || fail "$1: exit code $rc: $(cat "err_$1")"
  grep -qx "\*\*\*  ${2:-system}: audio device stopped responding!" "err_$1" ||
    fail "$1: stderr: $(cat "err_$1")"
}

# valid_wave CASE FILE: the suite's reader, sox and Python's reader agree on
# the frames, and the header's sizes describe the file exactly.
valid_wave() {
  local n
  n=$(soxi -s "$2") || fail "$1: sox cannot read $2"
  [ "$n" -ge 48000 ] || fail "$1: only $n frames kept"
  "$SN_BIN/SnList" "$2" >"list_$1" 2>&1 || true
  grep -Eq "^Number of samples +$n\$" "list_$1" || fail "$1: SnList: $(cat "list_$1")"
  python3 - "$2" "$n" <<'PY' || fail "$1: the header does not describe the file"
import os, struct, sys
name, n = sys.argv[1], int(sys.argv[2])
data = open(name, "rb").read()
assert data[:4] == b"RIFF" and struct.unpack("<I", data[4:8])[0] == len(data) - 8
assert data[36:40] == b"data" and struct.unpack("<I", data[40:44])[0] == n * 4 == len(data) - 44
PY
}

# dies_under CASE COMMAND...: runs COMMAND on a private server of its own
# (DEV in its words stands for the server's device), kills the server 2.3 s
# after the device opened, and checks the tool's end (wait_tool). Its output
# and errors go to out_CASE and err_CASE.
dies_under() {
  local name=$1 word words=()
  shift
  sn_start_dying_server "$name"
  for word in "$@"; do words+=("${word/#DEV/$dev}"); done
  "${words[@]}" >"out_$name" 2>"err_$name" &
  pid=$!
  sn_wait_for_device
  sleep 2.3
  sn_kill_server
  wait_tool "$name"
}

sox -D -n -r 48000 -b 16 -c 2 long.wav synth 60 sine 440 vol 0.5

sn_start_dying_server play
"$tool" long.wav -o:dev "$dev" >out_play 2>err_play &
pid=$!
sn_wait_for_device
sleep 1
sn_kill_server
wait_tool play
echo "ok a playing tool ends"

dies_under record "$tool" -i:dev DEV -sr 48000 -c 2 -o rec.wav
valid_wave record rec.wav
echo "ok a recording tool ends and keeps its file"

sn_start_dying_server break
"$tool" -i:dev "$dev" -sr 48000 -c 2 -o brk.wav >out_break 2>err_break &
pid=$!
sn_wait_for_device
sleep 2.3
sn_kill_server
kill -INT "$pid" 2>/dev/null || true
wait_tool break
valid_wave break brk.wav
echo "ok Ctrl+C after the server died ends the recording"

# A server that stops answering holds the audio library's start for good; a
# stop request ends that wait: the user break, the library's failure, exit 1.
sn_start_dying_server silent
kill -STOP "$server"
"$tool" long.wav -o:dev "$dev" >out_silent 2>err_silent &
pid=$!
# The request goes once the tool catches SIGTERM and waits on the server.
for _ in $(seq 600); do
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$caught" ] && (((16#$caught >> 14) & 1)) && [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = 0 ] &&
    break
  sleep 0.05
done
kill -TERM "$pid"
sn_wait_for_exit 10 "silent: the tool still waited 10 s after SIGTERM"
kill -CONT "$server"
sn_kill_server
[ "$rc" = 1 ] || fail "silent: exit code $rc: $(cat err_silent)"
[ "$(cat err_silent)" = "$(printf '\nUser break (Ctrl+C signal)\n***  Cannot initialize PortAudio library!')" ] ||
  fail "silent: stderr: $(cat err_silent)"
echo "ok a stop request ends the wait for a server that does not answer"

# The dubber plays a file while its second thread records: on one duplex
# device, and on two devices, where the play device is named (it is the
# first to fail, the main thread waiting on it). The recording up to the
# server's death is kept either way.
for mode in duplex separate; do
  sn_start_dying_server "dub_$mode" loopback
  play=$dev device=system
  if [ "$mode" = separate ]; then
    play=$(sn_device_number loopback)
    [ -n "$play" ] || fail "dub_$mode: no device loopback on the private server"
    device=loopback
  fi
  "$SN_BIN/SnPassThru" long.wav -o:dev "$play" -i:dev "$dev" -o "dub_$mode.wav" >"out_dub_$mode" \
    2>"err_dub_$mode" &
  pid=$!
  sn_wait_for_device
  sleep 2.3
  sn_kill_server
  wait_tool "dub_$mode" "$device"
  valid_wave "dub_$mode" "dub_$mode.wav"
  echo "ok the dubber on $mode devices ends and keeps its recording"
done

# The many-stream tools: the device as one input of a mix (the file input
# ends first), and as the input of a branch to two files.
sox -D -n -r 48000 -b 16 -c 2 short.wav synth 1 sine 660 vol 0.3
dies_under blend "$SN_BIN/SnBlend" -i:dev DEV -sr 48000 -c 2 -i:wav short.wav -o:wav mix.wav
valid_wave blend mix.wav

dies_under branch "$SN_BIN/SnBranch" -i:dev DEV -sr 48000 -c 2 -o:wav b1.wav -o:wav b2.wav
valid_wave branch b1.wav
valid_wave branch b2.wav
echo "ok a mix and a branch from a device end and keep their files"

# The same tools playing: a mix to the device, and a branch to a file and the
# device. The device that stopped taking frames is named, as a playing tool
# names it, and the branch's file keeps what was written.
dies_under blend_play "$SN_BIN/SnBlend" -i:wav long.wav -i:wav long.wav -o:dev DEV

dies_under branch_play "$SN_BIN/SnBranch" long.wav -o:wav bp.wav -o:dev DEV
valid_wave branch_play bp.wav
echo "ok a mix and a branch to a device end when it stops"

# The generator plays into the device as a playing tool does, and names it.
dies_under synth "$SN_BIN/SnSynth" -o:dev DEV -sr 48000 -c 2 -f 440 -length 60
echo "ok the generator names its device when it stops"
