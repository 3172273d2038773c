#!/usr/bin/env bash
# The recorder's dialogs and pipeline on the JACK test server, in process:
# a float recording of the looped-back test tone checked sample for sample,
# a recording shorter than a buffer, the input-only fallback on a device that
# cannot play, the refused formats, the numbering, and the device dialog.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
# A client with one output port and no input: a device that records only.
jack_metro -n metro -b 300 >/dev/null 2>&1 &
metro=$!
sn_at_exit 'kill "$metro" 2>/dev/null'
for _ in $(seq 1 200); do
  timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^metro:' && break
  sleep 0.05
done
sn_lsp | grep -q '^metro:' || fail "jack_metro did not come up"
SN_CAPTURE_JACK=1 "$SN_BIN/test_gui" --gtest_filter='TCaptureOnJack.*' --gtest_brief=1 \
  >"$work/out" 2>&1 || fail "$(cat "$work/out")"
grep -q 'PASSED.* 3 tests' "$work/out" || fail "not every test ran: $(cat "$work/out")"
echo ok
