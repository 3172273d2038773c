#!/usr/bin/env bash
# An audio server that dies in the middle of a run: a playing tool and a
# recording tool end within seconds with exit code 1 and a message that names
# the device, and a recording keeps a valid WAVE file of the buffers that came
# before, also when Ctrl+C follows the server's death at once. Each case runs
# on a server of its own, started here and killed by its process id; the
# shared test server stays up for the other tests.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
tool="$SN_BIN/SnRateConv"
export HOME="$work"
cd "$work"
server=
pid=
named=
sn_at_exit '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null'
sn_at_exit release_name

# start_server CASE: a private server named after the shared one. Every case
# takes the same name: a killed server leaves its entry in the audio server's
# registry, which holds only a few, and a new server of the same name takes
# the dead one's entry over instead of filling another.
start_server() {
  named="${sn_jack_name}_dies"
  export JACK_DEFAULT_SERVER="$named"
  setsid jackd --no-realtime --sync -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 \
    </dev/null >"jackd_$1.log" 2>&1 &
  server=$!
  local _
  for _ in $(seq 1 200); do
    kill -0 "$server" 2>/dev/null || fail "$1: jackd ended at once: $(cat "jackd_$1.log")"
    jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
    sleep 0.05
  done
  dev=$(sn_device_number system)
  [ -n "$dev" ] || fail "$1: no device system on the private server"
}

# release_name, at exit: the last killed server's entry would stay in the
# registry for good, and the entries of a few build folders would fill it for
# every server on the machine. One more server of the same name takes the
# entry over and, stopped cleanly, gives it back.
release_name() {
  [ -z "$server" ] || kill_server
  [ -n "$named" ] || return 0
  setsid jackd --no-realtime -n "$named" -d dummy -r 48000 -p 256 </dev/null >/dev/null 2>&1 &
  local last=$! _
  for _ in $(seq 1 200); do
    kill -0 "$last" 2>/dev/null || return 0
    JACK_DEFAULT_SERVER=$named jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
    sleep 0.05
  done
  kill -TERM "$last"
  wait "$last" 2>/dev/null || true
}

# kill_server: the server dies as a crashed one does.
kill_server() {
  kill -KILL "$server"
  wait "$server" 2>/dev/null || true
  server=
}

# wait_tool CASE: the tool ($pid) must end on its own within 20 s (the hang
# this guards against lasted ten minutes); its exit code goes to $rc.
wait_tool() {
  sn_wait_for_exit 20 "$1: the tool still ran 20 s after the server died"
  [ "$rc" = 1 ] || fail "$1: exit code $rc: $(cat "err_$1")"
  grep -qx '\*\*\*  system: audio device stopped responding!' "err_$1" || fail "$1: stderr: $(cat "err_$1")"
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

sox -D -n -r 48000 -b 16 -c 2 long.wav synth 60 sine 440 vol 0.5

start_server play
"$tool" long.wav -o:dev "$dev" >out_play 2>err_play &
pid=$!
sn_wait_for_device
sleep 1
kill_server
wait_tool play
echo "ok a playing tool ends"

start_server record
"$tool" -i:dev "$dev" -sr 48000 -c 2 -o rec.wav >out_record 2>err_record &
pid=$!
sn_wait_for_device
sleep 2.3
kill_server
wait_tool record
valid_wave record rec.wav
echo "ok a recording tool ends and keeps its file"

start_server break
"$tool" -i:dev "$dev" -sr 48000 -c 2 -o brk.wav >out_break 2>err_break &
pid=$!
sn_wait_for_device
sleep 2.3
kill_server
kill -INT "$pid" 2>/dev/null || true
wait_tool break
valid_wave break brk.wav
echo "ok Ctrl+C after the server died ends the recording"
