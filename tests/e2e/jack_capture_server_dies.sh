#!/usr/bin/env bash
# The recorder's dialog when its audio server dies during a recording, in
# process: the recording ends by itself within seconds with a message that
# names the device, the file keeps a valid header over the frames recorded
# before, and the dialog closes at once. The server is one of its own,
# started here and killed by the test; the shared test server stays up.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
export HOME="$work"
cd "$work"
server=
sn_at_exit '[ -z "$server" ] || kill -KILL "$server" 2>/dev/null'

# Under the name the dead-server test of the tools uses: a killed server
# leaves its entry in the audio server's registry, and the next server of
# that name takes it over instead of filling another.
export JACK_DEFAULT_SERVER="${sn_jack_name}_dies"
setsid jackd --no-realtime --sync -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 \
  </dev/null >jackd.log 2>&1 &
server=$!
for _ in $(seq 1 200); do
  kill -0 "$server" 2>/dev/null || fail "jackd ended at once: $(cat jackd.log)"
  jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && break
  sleep 0.05
done
jack_lsp 2>/dev/null | grep -q '^system:playback_1$' || fail "the private server did not come up"

rc=0
SN_CAPTURE_DYING_SERVER=$server timeout -s KILL 60 "$SN_BIN/test_gui" \
  --gtest_filter='CaptureServerDies.*' --gtest_brief=1 >out 2>&1 || rc=$?
wait "$server" 2>/dev/null || true
server=
[ "$rc" = 0 ] || fail "exit $rc: $(cat out)"
grep -q 'PASSED.* 1 test' out || fail "the test did not run: $(cat out)"
echo ok
