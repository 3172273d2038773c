#!/usr/bin/env bash
# The recorder's dialog when its audio server dies during a recording, in
# process: the recording ends by itself within seconds with a message that
# names the device, the file keeps a valid header over the frames recorded
# before, and the dialog and the audio library close without waiting for the
# dead device. The server is a private one, killed by the test itself.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
export HOME="$work"
cd "$work"
. "$SN_SOURCE/tests/e2e/support/jack_dying.sh"

sn_start_dying_server capture
rc=0
SN_CAPTURE_DYING_SERVER=$server timeout -s KILL 60 "$SN_BIN/test_gui" \
  --gtest_filter='CaptureServerDies.*' --gtest_brief=1 >out 2>&1 || rc=$?
# Killed by the test; reaped here.
wait "$server" 2>/dev/null || true
server=
[ "$rc" = 0 ] || fail "exit $rc: $(cat out)"
grep -q 'PASSED.* 1 test' out || fail "the test did not run: $(cat out)"
echo ok
