#!/usr/bin/env bash
# The README's examples run as a reader runs them: every block, the ones
# that need an audio device included, in the order of the file, in one
# directory, on the private JACK server, whose first device is the one they
# name. So a device block runs after the blocks before it and must not
# clash with their files.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
[ "$(sn_device_number system)" = 1 ] || fail "device 1 is not the server's system device"
python3 "$SN_SOURCE/tests/e2e/support/readme_blocks.py" "$SN_SOURCE/README.md" "$SN_BIN" "$work" \
  --devices
