#!/usr/bin/env bash
# Starts a private JACK server with the dummy driver for the device tests:
# 48000 Hz, periods of 256 frames, and a loopback client whose inputs come
# back on its outputs. Synchronous mode with a long timeout: a client that is
# late for a period delays the period instead of being cut off the graph, so
# audio sent from one client straight to another comes back exactly even on a
# busy machine. The server keeps running after this script ends; its process
# id is kept in $sn_jack_dir/jackd.pid for jack_stop.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/jack_env.sh"
mkdir -p "$sn_jack_dir"

# A server left behind by an interrupted run of this build goes first.
bash "$here/jack_stop.sh" || true

# setsid and redirected streams: the server must not hold the test runner's
# pipes open or receive its terminal signals.
setsid jackd --no-realtime --sync -t 10000 -n "$sn_jack_name" -X loopback -d dummy -r 48000 -p 256 \
  </dev/null >"$sn_jack_dir/jackd.log" 2>&1 &
pid=$!
echo "$pid" >"$sn_jack_dir/jackd.pid"
echo "$sn_jack_name" >"$sn_jack_dir/server_name"

for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "jackd ended at once:" >&2
    cat "$sn_jack_dir/jackd.log" >&2
    exit 1
  fi
  if ports=$(timeout -k 1 5 jack_lsp 2>/dev/null) && grep -q '^loopback:capture_1$' <<<"$ports"; then
    echo "JACK server $sn_jack_name running (pid $pid)"
    exit 0
  fi
  sleep 0.05
done
echo "JACK server $sn_jack_name did not come up" >&2
cat "$sn_jack_dir/jackd.log" >&2
bash "$here/jack_stop.sh" || true
exit 1
