# Sourced by the jack_* tests whose audio server dies in the middle of a run,
# after jack_env.sh. Each case starts a private server with
# sn_start_dying_server and kills it with sn_kill_server; the shared test
# server stays up for the other tests. At exit the server's name is given
# back to the audio server's registry.
server=
named=
sn_at_exit sn_release_dying_name

# sn_start_dying_server CASE [CLIENT]: a private server named after the
# shared one, with its device "system" as $dev; with CLIENT (loopback), that
# internal client too, as a second device. Every case takes the same name: a
# killed server leaves its entry in the audio server's registry, which holds
# only a few, and a new server of the same name takes the dead one's entry
# over instead of filling another.
sn_start_dying_server() {
  named="${sn_jack_name}_dies"
  export JACK_DEFAULT_SERVER="$named"
  setsid jackd --no-realtime --sync -t 10000 -n "$JACK_DEFAULT_SERVER" ${2:+-X "$2"} -d dummy -r 48000 -p 256 \
    </dev/null >"jackd_$1.log" 2>&1 &
  server=$!
  local _
  for _ in $(seq 1 200); do
    kill -0 "$server" 2>/dev/null || fail "$1: jackd ended at once: $(cat "jackd_$1.log")"
    timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
    sleep 0.05
  done
  dev=
  for _ in 1 2 3; do
    dev=$(sn_device_number system || true)
    [ -z "$dev" ] || break
  done
  [ -n "$dev" ] || fail "$1: no device system on the private server"
}

# sn_release_dying_name, at exit: the last killed server's entry would stay
# in the registry for good, and the entries of a few build folders would fill
# it for every server on the machine. One more server of the same name takes
# the entry over and, stopped cleanly, gives it back.
sn_release_dying_name() {
  [ -z "$server" ] || sn_kill_server
  [ -n "$named" ] || return 0
  setsid jackd --no-realtime -n "$named" -d dummy -r 48000 -p 256 </dev/null >/dev/null 2>&1 &
  local last=$! _
  for _ in $(seq 1 200); do
    kill -0 "$last" 2>/dev/null || return 0
    JACK_DEFAULT_SERVER=$named timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
    sleep 0.05
  done
  kill -TERM "$last"
  wait "$last" 2>/dev/null || true
}

# sn_kill_server: the server dies as a crashed one does.
sn_kill_server() {
  kill -KILL "$server"
  wait "$server" 2>/dev/null || true
  server=
}
