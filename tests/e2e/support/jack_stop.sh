#!/usr/bin/env bash
# Stops the server that jack_start.sh started, by its recorded process id,
# and only when that process still is our jackd.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/jack_env.sh"
pidfile="$sn_jack_dir/jackd.pid"
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
is_ours() {
  [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "^jackd .*-n $sn_jack_name "
}
if [[ "$pid" =~ ^[0-9]+$ ]] && is_ours; then
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 100); do
    is_ours || break
    sleep 0.05
  done
  # A server stalled by a client that stopped answering does not end on
  # TERM. Killed, it leaves its entry in the servers' registry, and a new
  # server of the same name refuses to start while the process still
  # exists, even as a zombie not yet reaped.
  if is_ours; then
    kill -KILL "$pid" 2>/dev/null
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  fi
fi
rm -f "$pidfile" "$sn_jack_dir/server_name"
exit 0
