# Sourced by the jack_* tests and the harness. The server name is derived
# from the build directory, so a plain build and a sanitizer build running at
# the same time each get their own server and never meet a user's server.
# test.sh runs the device tests in lanes side by side (SN_JACK_LANE), each
# with a server of its own.
: "${SN_BUILD:?SN_BUILD must name the build directory}"
sn_jack_dir="$SN_BUILD/jack${SN_JACK_LANE:+-lane$SN_JACK_LANE}"
sn_jack_name="sonitra_$(printf '%s' "$(cd "$SN_BUILD" && pwd -P)" | md5sum | cut -c1-10)${SN_JACK_LANE:+_$SN_JACK_LANE}"
export JACK_DEFAULT_SERVER="$sn_jack_name"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

# The server's command-line clients can hang in their own close, after their
# work is done (jack_lsp, seen now and then on a loaded machine): each call
# is bounded.
# sn_lsp ARGS...: jack_lsp's listing, tried up to three times.
sn_lsp() {
  local _
  for _ in 1 2 3; do
    timeout -k 1 10 jack_lsp "$@" 2>/dev/null && return 0
  done
  return 1
}
# sn_connect OUT IN: connects two ports; one that ends late counts when the
# connection is there.
sn_connect() {
  timeout -k 1 10 jack_connect "$1" "$2" ||
    sn_lsp -c "$1" | grep -qxF "   $2" || fail "could not connect $1 to $2"
}

# The 1-based device number that "-help" shows for a device name, or empty.
sn_device_number() {
  # Bounded: a client open against a server that is still starting under a
  # dead server's name can wait for good.
  timeout -k 2 30 "$SN_BIN/SnRateConv" -help 2>/dev/null | awk -v want="$1" '
    /^Device index:/ { idx = $3 }
    /^Device name:/ { sub(/^Device name: +/, ""); if ($0 == want) { print idx; exit } }'
}

# sn_devices VAR=NAME...: sets each VAR to the device number of NAME, or
# fails when the server has no such device.
sn_devices() {
  local pair number
  for pair in "$@"; do
    number=$(sn_device_number "${pair#*=}")
    [ -n "$number" ] || fail "no device ${pair#*=}"
    printf -v "${pair%%=*}" %s "$number"
  done
}

# The common start of a jack_* test, after common.sh: the program under test
# as $tool (default SnRateConv), a tool still running in the background
# ($pid) stopped at exit, and HOME inside the work directory so that no user
# settings take part.
sn_test_begin() {
  [ -n "${work:-}" ] || { echo "FAIL: source common.sh before sn_test_begin" >&2; exit 1; }
  tool="$SN_BIN/${1:-SnRateConv}"
  pid=
  sn_at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
  export HOME="$work"
  # A failure shows what the server and the tools were doing.
  sn_on_fail() { sn_server_state; }
  sn_watchdog 150
  if ! sn_server_ready; then
    # A client that stops answering stalls a synchronous server for good;
    # the tests after the one that left it so get a fresh server.
    { echo "the test server does not answer; as it stood:"; sn_server_state
      echo "starting it again"; } >&2
    bash "$SN_SOURCE/tests/e2e/support/jack_start.sh" >&2 || fail "the test server did not start again"
  fi
  sn_wait_for_no_clients
}

# Whether the shared server answers and has its loopback client.
sn_server_ready() {
  timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^loopback:capture_1$'
}

# The server's clients, its last messages and the suite's programs with what
# each waits on: what a test that hangs or fails shows of its surroundings.
sn_server_state() {
  echo "-- ports and connections:"
  timeout -k 1 5 jack_lsp -c 2>&1 || echo "(no answer)"
  echo "-- the server's last messages:"
  grep -v 'XRun' "$sn_jack_dir/jackd.log" 2>/dev/null | tail -n 15
  echo "-- the suite's programs:"
  # Only those of this lane: test.sh gives each lane a mount namespace of
  # its own, and the other lanes' programs play on other servers.
  ps -eo mntns,pid,stat,wchan:24,etime,args | awk -v ns="$(ps -o mntns= -p $$)" '
    NR == 1 || ($1 == ns + 0 && $0 ~ /\/Sn[A-Za-z]+( |$)/) { sub(/^ *[^ ]+ /, ""); print }'
  echo "-- this test's processes:"
  ps -eo pid=,ppid=,stat=,wchan:24=,etime=,args= | awk -v top=$$ '
    { line[$1] = $0; parent[$1] = $2 }
    END { for (p in line) { q = p; while (q != "" && q != top && q in parent) q = parent[q]; if (q == top) print line[p] } }'
}

# sn_watchdog SECONDS: a test still running after SECONDS shows the state
# of the server and the tools, before CTest's timeout (180 s) kills it
# without a word.
sn_watchdog() {
  # The nap holds none of the test's output streams, which CTest waits on.
  ( trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$1" </dev/null >/dev/null 2>&1 &
    nap=$!
    wait "$nap"
    { echo "still running after $1 s:"; sn_server_state; } >&2 ) &
  sn_watchdog_pid=$!
  sn_at_exit 'kill "$sn_watchdog_pid" 2>/dev/null'
}

# The server forgets a client some time after its process ended; until then
# it would show up as one more device, or share the periods with this test.
sn_wait_for_no_clients() {
  local _ ports
  for _ in $(seq 1 300); do
    if ports=$(timeout -k 1 5 jack_lsp 2>/dev/null); then
      grep -q '^PortAudio' <<<"$ports" || return 0
    fi
    sleep 0.05
  done
  fail "clients of an earlier run are still on the server: $(timeout -k 1 5 jack_lsp 2>&1 | tr '\n' ' ')"
}

# Waits until the tool started in the background ($pid) has its device open
# (its ports show up on the server); by then its Ctrl+C handler is in place.
sn_wait_for_device() {
  local _
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || fail "the tool ended early"
    timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^PortAudio' && return 0
    sleep 0.05
  done
  fail "the tool did not open its device"
}

# Waits up to SECONDS for the background tool ($pid) to end; if it still
# runs, kills it and fails with MESSAGE. Its exit code goes to $rc.
sn_wait_for_exit() {
  local _
  for _ in $(seq 1 $(($1 * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "$2"
  fi
  rc=0; wait "$pid" || rc=$?
  pid=
}

# sn_break ERR [CASE]: Ctrl+C for the background tool ($pid), which must end
# as a run ends normally: exit code 0 (left in $rc) and the break message in
# its standard error, the file ERR, where on a busy machine the count of
# buffers that a late server made it lose may stand too. CASE names the case
# in failure messages.
sn_break() {
  local what=${2:+$2: } err
  kill -INT "$pid"
  sn_wait_for_exit 30 "${what}the tool did not end after Ctrl+C"
  [ "$rc" = 0 ] || fail "${what}exit $rc: $(cat "$1")"
  err=$(grep -Ev '^\*\*\*  .*: [0-9]+ (recording|playing) buffers lost!$' "$1" || true)
  [ "$err" = $'\nUser break (Ctrl+C signal)' ] || fail "${what}stderr: $(cat "$1")"
}

# sn_duplex NAME PROGRAM ARGS...: runs a tool whose input and output are the
# loopback device until Ctrl+C, which it must end on normally; while it runs,
# the device is open once, as one client whose capture and playback ports
# are wired to the device's in order: two of each, or $duplex_in and
# $duplex_out when set. Its standard output and error stay in
# $work/NAME.out and $work/NAME.err.
sn_duplex() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  sn_wait_for_device
  sleep 0.8
  sn_lsp -c >"$work/$name.ports" || fail "$name: no port listing"
  sn_break "$work/$name.err" "$name"
  python3 - "$work/$name.ports" "$name" "${duplex_in:-2}" "${duplex_out:-2}" <<'PY'
import sys
links, port = {}, None
for line in open(sys.argv[1]):
    if line.startswith(" "):
        links.setdefault(port, []).append(line.strip())
    else:
        port = line.strip()
ours = {p: l for p, l in links.items() if p.startswith("PortAudio")}
ins, outs = int(sys.argv[3]), int(sys.argv[4])
want = {"PortAudio:in_%d" % i: ["loopback:capture_%d" % (i + 1)] for i in range(ins)}
want.update({"PortAudio:out_%d" % i: ["loopback:playback_%d" % (i + 1)] for i in range(outs)})
assert ours == want, (sys.argv[2], ours)
PY
}
